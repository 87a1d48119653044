/*
 * Finds an Apache installation's document root and port in two independent steps.
 * parseApacheCtlVersion turns printed compile settings into a server root and configuration file,
 * and toReadHttpdConf walks that file with a reader object. The reader goes line by line and
 * descends into an include where it stands, so all files share one section stack, one server root
 * and one pair of results. Reading order therefore decides which value survives.
 */
#include "installer/ApacheConfig.h"

#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace corvantis {

namespace {

// Includes deeper than this are a loop; Apache itself refuses them too.
constexpr int kMaxIncludeDepth = 16;

// Strips one matching pair of quotes and the blanks on both sides of it. A lone quote character is
// shorter than two and stays as it is.
QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2).trimmed();
    return value;
}

class HttpdConfReader {
public:
    explicit HttpdConfReader(QString serverRoot)
        : m_serverRoot(std::move(serverRoot))
    { }

    // An unreadable file, or one nested too deep, is skipped silently, and what was read before it
    // still counts.
    void readFile(const QString &path, int depth)
    {
        QStringList lines;
        if (depth > kMaxIncludeDepth || !platform::readTextLines(path, &lines))
            return;
        for (const QString &line : lines)
            readLine(line.trimmed(), depth);
    }

    // Plain and HTTPS values are kept apart so that a later HTTPS line can't overwrite a plain
    // one.
    struct Value {
        QString plain;
        QString secure;
        QString best() const { return plain.isEmpty() ? secure : plain; }
    };
    Value documentRoot;
    Value port;

private:
    void readLine(const QString &line, int depth)
    {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            return;
        // Cuts at the first blank: "<VirtualHost *:443>" gives "<VirtualHost" and "*:443>", which
        // is why the closing bracket is chopped below.
        const qsizetype blank = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString directive = blank < 0 ? line : line.left(blank);
        const QString argument = blank < 0 ? QString() : line.mid(blank + 1).trimmed();

        // A closing line pops the innermost section whatever its name; a stray one on an empty
        // stack is ignored.
        if (directive.startsWith(QLatin1String("</"))) {
            if (!m_sections.isEmpty())
                m_sections.removeLast();
            return;
        }
        if (directive.startsWith(QLatin1Char('<'))) {
            const QString kind = directive.mid(1).toLower();
            const QString arg =
                argument.endsWith(QLatin1Char('>')) ? argument.chopped(1).toLower() : argument.toLower();
            const bool secure = (kind == QLatin1String("ifmodule")
                                 && (arg.contains(QLatin1String("ssl")) || arg.contains(QLatin1String("gnutls"))))
                || (kind == QLatin1String("virtualhost") && arg.endsWith(QLatin1String(":443")));
            // Sections that are not secure are pushed too, or their closing lines would pop an
            // outer entry.
            m_sections.append(secure);
            return;
        }

        const QString name = directive.toLower();
        // Affects only the relative includes that follow.
        if (name == QLatin1String("serverroot")) {
            m_serverRoot = unquoted(argument);
        } else if (name == QLatin1String("include") || name == QLatin1String("includeoptional")) {
            for (const QString &file : includedFiles(unquoted(argument)))
                readFile(file, depth + 1);
        } else if (name == QLatin1String("documentroot")) {
            store(documentRoot, unquoted(argument), inSecureSection());
        } else if (name == QLatin1String("listen")) {
            const QStringList parts = argument.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (parts.isEmpty())
                return;
            const QString address = parts.first();
            // Without a colon lastIndexOf gives -1, so mid(0) keeps the whole text: "8080" stays
            // "8080", and "[::1]:8080" gives "8080".
            const QString number = address.mid(address.lastIndexOf(QLatin1Char(':')) + 1);
            const bool https =
                parts.size() > 1 && parts.at(1).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
            store(port, number, https || inSecureSection());
        }
    }

    // The last text stored wins within its kind, but an empty one never erases an earlier value.
    static void store(Value &value, const QString &text, bool secure)
    {
        if (text.isEmpty())
            return;
        (secure ? value.secure : value.plain) = text;
    }

    // One secure section at any depth is enough, including one opened in the including file.
    bool inSecureSection() const { return m_sections.contains(true); }

    QStringList includedFiles(const QString &pattern) const
    {
        if (pattern.isEmpty())
            return {};
        const QString path = QDir::isAbsolutePath(pattern) ? pattern : m_serverRoot + QLatin1Char('/') + pattern;
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList files;
            const QDir dir(path);
            // Sorted by name, since a later file overrides an earlier one; subfolders are not
            // entered.
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                files.append(dir.filePath(name));
            return files;
        }
        const QString name = info.fileName();
        // A plain path is returned even if no such file exists; readFile then passes over it.
        // Wildcards count in the last path component only.
        if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')) && !name.contains(QLatin1Char('[')))
            return {path};
        const QDir dir = info.dir();
        QStringList files;
        for (const QString &match : dir.entryList({name}, QDir::Files, QDir::Name))
            files.append(dir.filePath(match));
        return files;
    }

    QString m_serverRoot;
    // One entry per open <...> section: whether it serves HTTPS.
    QList<bool> m_sections;
};

} // namespace

std::optional<ApacheLayout> parseApacheCtlVersion(const QString &output)
{
    // Matches only settings with a quoted value, such as -D HTTPD_ROOT="/etc/apache2".
    static const QRegularExpression setting(QStringLiteral("-D\\s+(\\w+)=\"([^\"]*)\""));
    ApacheLayout layout;
    for (auto it = setting.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) == QLatin1String("HTTPD_ROOT"))
            layout.serverRoot = m.captured(2);
        else if (m.captured(1) == QLatin1String("SERVER_CONFIG_FILE"))
            layout.configFile = m.captured(2);
    }
    // The size check keeps a root of "/" from becoming empty.
    while (layout.serverRoot.size() > 1 && layout.serverRoot.endsWith(QLatin1Char('/')))
        layout.serverRoot.chop(1);
    if (layout.serverRoot.isEmpty())
        return std::nullopt;
    // For example, "apache2.conf" under "/etc/apache2" becomes "/etc/apache2/apache2.conf". An
    // unreported file stays empty.
    if (!layout.configFile.isEmpty() && !QDir::isAbsolutePath(layout.configFile))
        layout.configFile = layout.serverRoot + QLatin1Char('/') + layout.configFile;
    return layout;
}

void toReadHttpdConf(const QString &configFile, const QString &serverRoot, QString *documentRoot, QString *port)
{
    HttpdConfReader reader(serverRoot);
    reader.readFile(configFile, 0);
    if (!reader.documentRoot.best().isEmpty())
        *documentRoot = reader.documentRoot.best();
    if (!reader.port.best().isEmpty())
        *port = reader.port.best();
}

} // namespace corvantis
