#pragma once

#include <QString>

#include <optional>

namespace corvantis {

// Where an installed Apache keeps its configuration, as `apache2ctl -V`
// reports it: the server root (HTTPD_ROOT, without a trailing "/") and the
// main configuration file (SERVER_CONFIG_FILE, made absolute against the
// root).
struct ApacheLayout {
    QString serverRoot;
    QString configFile;
};

// Reads the compile settings that `apache2ctl -V` prints. Nothing when they
// name no server root.
std::optional<ApacheLayout> parseApacheCtlVersion(const QString &output);

// Reads the document root and the port from an Apache configuration, with
// every file it includes (Include and IncludeOptional, with wildcards or a
// whole folder, relative to the server root) read in place, so Debian's
// layout is covered: its main file holds neither line, ports.conf holds the
// Listen lines and sites-enabled/ the DocumentRoot. Comment lines are passed
// over and values trimmed of blanks and quotes; of several lines the last
// one wins, but a plain HTTP one beats one for HTTPS (inside an SSL module
// section or a port-443 virtual host, or a Listen line ending in "https").
// The port is the number of the Listen address ("8080" of
// "127.0.0.1:8080"). Each value is left unchanged when no line gives it.
void toReadHttpdConf(const QString &configFile, const QString &serverRoot, QString *documentRoot, QString *port);

} // namespace corvantis
