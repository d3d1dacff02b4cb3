#pragma once
// The read-only panel of one container engine's reading: when it was read,
// the disk image's sizes and, when the engine answered, four collapsible
// sections (engine storage, image tags, containers by Compose project,
// persistent volumes). Every engine text is shown as plain, selectable text,
// cut to a bounded length. GUI thread only.

#include "core/managed/EngineObservation.hpp"

#include <QWidget>

class QToolButton;

#include <optional>

namespace qv {

class EngineDetails : public QWidget {
    Q_OBJECT
public:
    explicit EngineDetails(const EngineObservation& engine, QWidget* parent = nullptr);

    // The reference text of one volume: "References unknown" without a map,
    // the users with their states, or "No reference observed during inspection".
    static QString references(const QString& volume,
                              const std::optional<QMap<QString, QList<ContainerRecord>>>& users);
};

// A section that shows its content when its title is clicked; starts closed.
class DisclosureSection : public QWidget {
    Q_OBJECT
public:
    DisclosureSection(const QString& title, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    void setExpanded(bool expanded);

private:
    QWidget* content_;
    QToolButton* toggle_;
};

// Outside text (names, labels, paths) bounded for display, on one line
// (PlainText::name).
QString boundedText(const QString& text);

} // namespace qv
