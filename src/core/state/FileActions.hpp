#pragma once
// Two small hand-offs between the model and the desktop: showing items in the
// preview panel, and the Full Disk Access settings page.
//
// The preview panel is drawn by the window layer, which registers a provider
// for it at start-up (setPanel). Without one the panel is unavailable and
// quickLook only records the list in the shared broker. The panel reads the
// items from the broker (count, item at an index); setting the broker as its
// data source is the whole hand-over.
//
// Linux has no Full Disk Access page: requestFullDiskAccess opens nothing and
// tells the caller so, which then says so to the user.
//
// Main thread only.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qv {

class QuickLookBroker;

// The preview panel as the file actions see it.
class QuickLookPanel {
public:
    virtual ~QuickLookPanel() = default;
    virtual void setDataSource(QuickLookBroker* source) = 0;
    // Brings the panel to the front and gives it the keyboard.
    virtual void makeKeyAndOrderFront() = 0;
};

// The data source of the preview panel: the paths to show, in order. One
// shared instance for the life of the process; the panel keeps showing the
// last list after the view that asked for it has gone.
class QuickLookBroker {
public:
    static QuickLookBroker& shared();

    QStringList paths;

    int numberOfPreviewItems() const { return int(paths.size()); }
    // The path at index, or nothing outside 0 ≤ index < count.
    std::optional<QString> previewItemAt(int index) const;
};

class FileActions {
public:
    FileActions() = delete;

    // Gives the shared panel, or null while none can be shown.
    using PanelProvider = std::function<QuickLookPanel*()>;
    // Registers the panel; an empty provider makes the panel unavailable.
    static void setPanel(PanelProvider provider);

    // Shows the items in the shared preview panel. An empty list changes
    // nothing; otherwise the broker takes the list whether or not a panel is
    // available.
    static void quickLook(const QStringList& paths);

    // Opens the system's Full Disk Access settings page when the system has
    // one. Linux has none: nothing is opened and the answer is false.
    static bool requestFullDiskAccess();
};

} // namespace qv
