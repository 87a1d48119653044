/*
 * Turns a tray icon's callback number into an event with its mouse button, and keeps the entries
 * of the icon's menu. The list starts with one blank entry, which the first add fills; later adds
 * append. Entries are addressed by position, and a position that validIndex refuses changes no
 * entry.
 */
#include "service/tray/TrayMenu.h"

namespace corvantis {

// Button 1 is the left and 2 the right; the move and balloon events name none. An unlisted number
// gives an empty result, so the caller must check before reading it.
std::optional<TrayNotification> decodeTrayCallback(int number)
{
    switch (number) {
    case TrayCallback::MouseMove:
        return TrayNotification{TrayEvent::SysTrayMouseMove};
    // A left click tells on release, as the right button's menu opens on
    // press.
    case TrayCallback::LeftButtonUp:
        return TrayNotification{TrayEvent::SysTrayMouseDown, 1};
    case TrayCallback::LeftDoubleClick:
        return TrayNotification{TrayEvent::SysTrayDoubleClick, 1};
    case TrayCallback::RightButtonDown:
        return TrayNotification{TrayEvent::SysTrayMouseDown, 2};
    case TrayCallback::RightButtonUp:
        return TrayNotification{TrayEvent::SysTrayMouseUp, 2};
    case TrayCallback::RightDoubleClick:
        return TrayNotification{TrayEvent::SysTrayDoubleClick, 2};
    case TrayCallback::BalloonShow:
        return TrayNotification{TrayEvent::BalloonShow};
    case TrayCallback::BalloonHide:
        return TrayNotification{TrayEvent::BalloonHide};
    case TrayCallback::BalloonTimeOut:
        return TrayNotification{TrayEvent::BalloonTimeOut};
    case TrayCallback::BalloonClicked:
        return TrayNotification{TrayEvent::BalloonClicked};
    default:
        return std::nullopt;
    }
}

QString cutTrayToolTip(const QString &tip) { return tip.left(TrayToolTipLength); }

TrayMenu::TrayMenu() { m_items.append(Item{}); }

int TrayMenu::AddMenuItem(const QString &sCaption, const QString &sKEY, bool bDefault)
{
    int index;
    // The first add takes the blank entry and returns 0; the next appends and returns 1.
    if (!m_firstItemUsed) {
        m_firstItemUsed = true;
        index = 0;
    } else {
        m_items.append(Item{});
        index = int(m_items.size()) - 1;
    }
    m_items[index].key = sKEY;
    m_items[index].caption = sCaption;
    if (bDefault)
        m_default = index;
    return index;
}

void TrayMenu::EnableMenuItem(int lIndex, bool bState)
{
    if (validIndex(lIndex))
        m_items[lIndex].enabled = bState;
}

void TrayMenu::RemoveMenuItem(int iIndex)
{
    if (!validIndex(iIndex))
        return;
    // Entry 0 loses its caption but keeps its key and place, so the list never runs empty and
    // index 0 stays usable as the fallback default.
    if (iIndex == 0) {
        m_items[0].caption.clear();
        return;
    }
    for (int i = iIndex + 1; i < m_items.size(); ++i) {
        m_items[i - 1].caption = m_items[i].caption;
        m_items[i - 1].key = m_items[i].key;
    }
    m_items.removeLast();
    if (!validIndex(m_default))
        m_default = 0;
}

void TrayMenu::setDefaultMenuIndex(int lIndex) { m_default = validIndex(lIndex) ? lIndex : 0; }

void TrayMenu::enableItem(int index, const QString &par)
{
    if (!validIndex(index))
        return;
    const QString text = par.trimmed();
    bool state;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        state = true;
    } else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        state = false;
    } else {
        // Any nonzero number enables: "-1" does, "0.0" disables, and "yes" or blank text leaves
        // the entry as it was.
        bool isNumber = false;
        const double value = text.toDouble(&isNumber);
        if (!isNumber)
            return;
        state = value != 0;
    }
    m_items[index].enabled = state;
}

} // namespace corvantis
