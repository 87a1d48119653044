#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvantis {

// The callbacks of the notification icon, by the numbers the tray form has
// always been told them with, and the event each raises.
enum class TrayEvent {
    SysTrayMouseDown,
    SysTrayMouseUp,
    SysTrayMouseMove,
    SysTrayDoubleClick,
    BalloonShow,
    BalloonHide,
    BalloonTimeOut,
    BalloonClicked,
};

struct TrayNotification {
    TrayEvent event;
    int button = 0; // 1 left, 2 right; 0 where the event has none
};

// The event of a callback number, or nothing for a number that raises none
// (a left button going down among them).
std::optional<TrayNotification> decodeTrayCallback(int number);

// Callback numbers, for the activations that a notification area reports.
namespace TrayCallback {
constexpr int MouseMove = 512;
constexpr int LeftButtonDown = 513;
constexpr int LeftButtonUp = 514;
constexpr int LeftDoubleClick = 515;
constexpr int RightButtonDown = 516;
constexpr int RightButtonUp = 517;
constexpr int RightDoubleClick = 518;
constexpr int BalloonShow = 1026;
constexpr int BalloonHide = 1027;
constexpr int BalloonTimeOut = 1028;
constexpr int BalloonClicked = 1029;
} // namespace TrayCallback

// The longest tooltip the icon shows.
constexpr int TrayToolTipLength = 127;
QString cutTrayToolTip(const QString &tip);

// The popup menu's items as the program fills it: indexes from 0, each with a
// caption ("-" a separator line), a key and an enabled state, and the index
// of the default item.
class TrayMenu {
public:
    struct Item {
        QString caption;
        QString key;
        bool enabled = true;
    };

    TrayMenu();

    // The first call fills item 0, each later call adds an item at the
    // highest index plus 1. Returns the item's index.
    int AddMenuItem(const QString &sCaption, const QString &sKEY, bool bDefault);
    // Ignored for an index that names no item.
    void EnableMenuItem(int lIndex, bool bState);
    // Item 0 only loses its caption; any other item is taken out and the
    // items above it move down one index.
    void RemoveMenuItem(int iIndex);
    int DefaultMenuIndex() const { return m_default; }
    // An index that names no item stores 0.
    void setDefaultMenuIndex(int lIndex);
    // Enables or disables an item from a truth text: "true" or "false" in any
    // case, or a number (nonzero true). Anything else, or an index that names
    // no item, is ignored.
    void enableItem(int index, const QString &par);

    const QList<Item> &items() const { return m_items; }
    bool validIndex(int index) const { return index >= 0 && index < m_items.size(); }

private:
    QList<Item> m_items;
    bool m_firstItemUsed = false;
    int m_default = 0;
};

} // namespace corvantis
