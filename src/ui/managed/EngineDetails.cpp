/*
 * Draws one engine's observation as a column of labels and collapsible sections, and supplies
 * boundedText, which ContainerStorageView also uses for names. The EngineDetails constructor does
 * all the work in one pass: date and file sizes first, then either the status text alone or the
 * storage, image, container and volume parts. Each part is optional in the observation; a missing
 * one becomes a sentence saying so, while an empty one still gets its section. Nothing is updated
 * afterwards, so a new reading needs a new widget.
 */
#include "ui/managed/EngineDetails.hpp"

#include "core/foundation/Formatters.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Theme.hpp"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace qv {

namespace {

// Counted in UTF-16 units, as QString::size() does, and without the ellipsis.
constexpr qsizetype maxShown = 300;

// Without secondary, no colour is passed and the choice is left to plainLabel. Text can be
// selected with the mouse, so names and sizes can be copied.
QLabel* line(const QString& text, QWidget* parent, bool caption = false, bool secondary = false, bool wrap = true)
{
    auto* label = plainLabel(text, caption ? Fonts::qvCaption() : Fonts::qvBody(),
                             secondary ? std::optional(parent->palette().color(QPalette::PlaceholderText)) : std::nullopt,
                             parent, wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString dot() { return QString::fromUtf8(" \u00b7 "); }

} // namespace

// The length is checked after PlainText::name, on the text that will really be shown. 300 units
// pass unchanged; 301 become the first 300 plus "…".
QString boundedText(const QString& text)
{
    const QString shown = PlainText::name(text);
    return shown.size() <= maxShown ? shown : shown.left(maxShown) + QString::fromUtf8("…");
}

DisclosureSection::DisclosureSection(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    toggle_ = new QToolButton(this);
    toggle_->setText(title);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setArrowType(Qt::RightArrow);
    toggle_->setAutoRaise(true);
    toggle_->setCheckable(true);
    column->addWidget(toggle_);
    content_ = new QWidget(this);
    // The layout is created here because callers add their rows through content()->layout() and
    // would dereference null without it.
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(18, 0, 0, 0);
    inner->setSpacing(4);
    content_->hide();
    column->addWidget(content_);
    connect(toggle_, &QToolButton::toggled, this, &DisclosureSection::setExpanded);
}

// Serves both clicks and direct calls. setChecked emits toggled, which leads back here, but only
// when the state changes, so the nested call finds it already set and the recursion ends after one
// level.
void DisclosureSection::setExpanded(bool expanded)
{
    toggle_->setChecked(expanded);
    toggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(expanded);
}

// Keeps "not known" apart from "none seen": without a users map nothing is claimed about the
// volume. With containers web (running) and job (exited) the result is "web (running), job
// (exited)".
QString EngineDetails::references(const QString& volume,
                                  const std::optional<QMap<QString, QList<ContainerRecord>>>& users)
{
    if (!users) {
        return QStringLiteral("References unknown");
    }
    // A volume missing from the map yields an empty list, so it reads the same as one listed
    // without containers.
    const QList<ContainerRecord> list = users->value(volume);
    if (list.isEmpty()) {
        return QStringLiteral("No reference observed during inspection");
    }
    QStringList parts;
    for (const ContainerRecord& c : list) {
        parts << boundedText(c.name) + " (" + boundedText(c.state) + ")";
    }
    return parts.join(QStringLiteral(", "));
}

// The engine is only read during construction and the labels keep their own text, so the reference
// need not outlive this call.
EngineDetails::EngineDetails(const EngineObservation& engine, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(line(DateFormat::abbreviated(engine.observed, true), this, true));

    auto* values = new QFormLayout;
    values->setHorizontalSpacing(12);
    // A size of 0 is a measured value and is formatted as such; only an absent one reads
    // "Unknown".
    auto sizeText = [](const std::optional<qint64>& v) { return v ? ByteFormat::string(*v) : QStringLiteral("Unknown"); };
    values->addRow(line(QStringLiteral("VM file on Computer"), this, false, true, false),
                   line(sizeText(engine.hostBytes), this));
    values->addRow(line(QStringLiteral("VM file logical size"), this, false, true, false),
                   line(sizeText(engine.logicalBytes), this));
    column->addLayout(values);

    // A status takes the place of all the listings: the parts below are skipped, so they add no
    // "unavailable" lines of their own.
    if (engine.status) {
        column->addWidget(line(*engine.status, this, false, true));
        return;
    }

    if (engine.usage) {
        auto* section = new DisclosureSection(QStringLiteral("Engine storage"), this);
        for (const ContainerUsage& u : *engine.usage) {
            section->content()->layout()->addWidget(line(boundedText(u.type) + dot() + boundedText(u.size) +
                                                             " · engine reports " + boundedText(u.reclaimable) +
                                                             " reclaimable",
                                                         section->content()));
        }
        section->content()->layout()->addWidget(
            line(QStringLiteral("Engine estimates can include shared layers. Host space recovered can differ."),
                 section->content(), true));
        column->addWidget(section);
    } else {
        column->addWidget(line(QStringLiteral("Engine storage estimates unavailable."), this));
    }

    if (engine.images) {
        auto* section = new DisclosureSection("Image tags (" + QString::number(engine.images->size()) + ")", this);
        for (const ContainerImage& image : *engine.images) {
            QLabel* l = line(boundedText(image.repository) + ":" + boundedText(image.tag) + dot() + boundedText(image.size),
                             section->content());
            // Qt renders tool tips that look like markup as rich text, and the id comes from the
            // engine, so it goes through PlainText::toolTip.
            l->setToolTip(PlainText::toolTip(boundedText(image.id)));
            section->content()->layout()->addWidget(l);
        }
        column->addWidget(section);
    } else {
        column->addWidget(line(QStringLiteral("Image listing unavailable."), this));
    }

    if (engine.containers) {
        auto* section = new DisclosureSection("Containers (" + QString::number(engine.containers->size()) + ")", this);
        // The map sorts groups by project name, and the empty key comes first, so containers
        // without a project lead the list. Within a group the engine's order is kept. Projects
        // "shop", "", "shop" give two groups of one and two containers, under a title that says 3.
        std::map<QString, QList<ContainerRecord>> groups;
        for (const ContainerRecord& c : *engine.containers) {
            groups[c.project] << c;
        }
        for (const auto& [project, members] : groups) {
            auto* group = new DisclosureSection(
                project.isEmpty() ? QStringLiteral("Without Compose project") : boundedText(project), section->content());
            for (const ContainerRecord& c : members) {
                QWidget* host = group->content();
                host->layout()->addWidget(line(boundedText(c.name) + dot() + boundedText(c.state), host));
                if (const auto folder = c.matchedProjectFolder()) {
                    host->layout()->addWidget(
                        line("Compose folder with bind mount: " + boundedText(*folder), host, true));
                }
                // An absent mounts list adds no rows, just like an empty one.
                for (const ContainerMount& m : c.mounts.value_or(QList<ContainerMount>())) {
                    // The name wins over the source when both are set. A mount of type bind with
                    // only the source /srv/data and the destination /data reads "bind · /srv/data
                    // → /data".
                    const QString what = m.name ? *m.name : m.source ? *m.source : QStringLiteral("Unknown");
                    host->layout()->addWidget(line(boundedText(m.type) + dot() + boundedText(what) +
                                                       QString::fromUtf8(" \u2192 ") + boundedText(m.destination),
                                                   host, true));
                }
            }
            section->content()->layout()->addWidget(group);
        }
        column->addWidget(section);
    } else {
        column->addWidget(line(QStringLiteral("Could not verify container references. Refresh to retry."), this));
    }

    if (engine.volumes) {
        auto* section = new DisclosureSection("Persistent volumes (" + QString::number(engine.volumes->size()) + ")", this);
        // Worked out once for all volumes; if it is absent, every volume below reads "References
        // unknown".
        const auto users = engine.volumeUsers();
        for (const QString& volume : *engine.volumes) {
            section->content()->layout()->addWidget(line(boundedText(volume), section->content()));
            section->content()->layout()->addWidget(line(references(volume, users), section->content(), true));
        }
        section->content()->layout()->addWidget(
            line(QStringLiteral("Check contents and backups in the owning engine before removing any volume."),
                 section->content(), true));
        column->addWidget(section);
    } else {
        column->addWidget(line(QStringLiteral("Volume listing unavailable."), this));
    }
}

} // namespace qv
