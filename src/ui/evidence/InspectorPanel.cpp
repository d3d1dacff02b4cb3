/*
 * Shows what is known about the item selected in a scan and offers actions on it. A new selection,
 * a scan starting or changing, an inspector result, a theme change and the panel being shown all
 * lead to refresh(). It points the EvidenceInspector at the selection, condenses the state it
 * watches into a signature string and calls rebuild() when that string differs from the last.
 * rebuild() discards the old page and composes a new one from the builder methods, or turns to the
 * empty page. The builders read whatever the inspector holds at that moment, so follow() has to
 * run before them. Presses on buttons and rows go out through ChartActions.
 */
#include "ui/evidence/InspectorPanel.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/Divider.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/MiniBarRow.hpp"
#include "ui/theme/Palette.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/QVCard.hpp"
#include "ui/theme/SnapScroll.hpp"
#include "ui/theme/StatRow.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace qv {

namespace {

using Protection = StorageEvidence::Protection;

// Shared by the modification date and the scan's completion time, so the two read alike; the
// creation date is shown relative instead.
QString dateText(const QDateTime& date)
{
    return DateFormat::abbreviated(date, true);
}

// The colour is passed as a pointer to a Theme member, so callers name a role such as Theme::muted
// and not a fixed colour.
ThemedLabel* note(const QString& text, QWidget* parent, ThemedLabel::ColorRole color = &Theme::muted)
{
    return wrappingLabel(text, Fonts::qvCaption(), std::move(color), parent);
}

ThemedLabel* strong(const QString& text, QWidget* parent)
{
    return wrappingLabel(text, Fonts::qvBodyMedium(), &Theme::ink, parent);
}

// A label-and-value row that names both to assistive tools.
StatRow* stat(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new StatRow(label, value, std::nullopt, parent);
    // shownTexts() reads this name back for a StatRow, so the "label: value" form, such as "Item:
    // 1", is also what that method reports.
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    return row;
}

QWidget* divider(QWidget* parent) { return new Divider(Qt::Horizontal, parent); }

// The icon tile of the header: the item's colour behind its symbol.
class IconTile : public QWidget {
public:
    IconTile(const QString& name, bool folder, QWidget* parent) : QWidget(parent), name_(name), folder_(folder)
    {
        setFixedSize(52, 52);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Looked up on each paint and not kept in a field, so a repaint is enough to pick up
        // another theme.
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Drawing::roundedRect(QRectF(rect()), 10), Drawing::withOpacity(Palette::itemColor(name_), 0.35));
        // A 20-pixel symbol in the 52-pixel tile is centred by an offset of (52 - 20) / 2 = 16.
        // Changing the tile size means changing this rectangle too.
        Symbols::paint(painter, folder_ ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"),
                       QRectF(16, 16, 20, 20), Drawing::withOpacity(theme.ink, 0.5));
    }

private:
    // Used only to pick the tile's colour; the name itself is not drawn here.
    QString name_;
    bool folder_;
};

// The kind badge: caption text on a capsule of cardAlt.
class Badge : public QLabel {
public:
    Badge(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setFont(Fonts::qvCaption());
        setContentsMargins(7, 2, 7, 2);
        // Fixed both ways, so a layout cannot stretch the capsule beyond its text and margins.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        {
            // The inner block ends this painter before QLabel::paintEvent opens its own; Qt does
            // not allow two active painters on one widget. The order matters as well: the label's
            // text has to land on top of the capsule.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // Half the height as the radius gives fully round ends: a badge 18 pixels high gets a
            // radius of 9.
            painter.fillPath(Drawing::roundedRect(QRectF(rect()), height() / 2.0), theme.cardAlt);
        }
        setTextColor(this, theme.muted);
        QLabel::paintEvent(event);
    }
};

// A size as the inspector shows it; a folder the scan could not read shows
// that instead of figures that would read as empty.
QString bytesOf(const DiskNode& node, qint64 bytes)
{
    return node.isUnreadable ? QString::fromLatin1(ChartText::kUnreadable) : ByteFormat::string(bytes);
}

// A ranked row: a mini bar that selects its item when pressed, with the
// mouse or, once Tab reached it, with Space or Return.
class RankedRow : public MiniBarRow {
public:
    // The bar's length is the child's share of its folder, not of its largest sibling: 300 bytes
    // in a folder of 1200 fill 0.25. A whole below 1 gives 0.0 and so avoids dividing by zero, as
    // in a folder that holds only empty files.
    RankedRow(const DiskNode& child, qint64 whole, bool selected, std::function<void()> press, QWidget* parent)
        : MiniBarRow(child.name, bytesOf(child, child.allocatedSize),
                     whole < 1 ? 0.0 : double(child.allocatedSize) / double(whole), Palette::itemColor(child.name),
                     selected, parent),
          press_(std::move(press))
    {
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the row but a click does not, so pressing with the mouse leaves the keyboard
        // focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(child.name + QStringLiteral(", ") + bytesOf(child, child.allocatedSize));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The press may change the selection and so replace the page this row sits on. Nothing
            // after the call may rely on the row still being shown.
            press_();
            return;
        }
        // Keys the row has no use for go on to the base class, which can let them travel to the
        // parents.
        MiniBarRow::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release, and only inside the row, so a press can be called off by dragging away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            press_();
        }
    }

private:
    // Has to hold a callable: both handlers call it without a test, and an empty std::function
    // would throw.
    std::function<void()> press_;
};

} // namespace

// Builds the two fixed pages, the empty one and the scrolling one, and connects the signals before
// the first refresh. The scroll page starts without content; rebuild() puts it there.
InspectorPanel::InspectorPanel(AppState& state, ChartActions& actions, EvidenceInspector::Probes probes,
                               QWidget* parent)
    : QWidget(parent), state_(state), actions_(actions), inspector_(std::make_unique<EvidenceInspector>(probes))
{
    setAccessibleName(QStringLiteral("Evidence inspector"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    empty_ = new QWidget(pages_);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(28, 28, 28, 28);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    auto* symbol = new QLabel(empty_);
    symbol->setAlignment(Qt::AlignCenter);
    // rebuild() finds the label by this name to draw its symbol, so the two strings have to stay
    // the same.
    symbol->setObjectName(QStringLiteral("emptySymbol"));
    emptyLayout->addWidget(symbol);
    auto* title = new ThemedLabel(QStringLiteral("Click anything"), Fonts::qvHeadline(), &Theme::ink, empty_);
    title->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(title);
    auto* line = note(QStringLiteral("The inspector follows your selection and helps you understand what you are "
                                     "reviewing."),
                      empty_);
    line->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(line);
    emptyLayout->addStretch(1);
    // Added first, and QStackedWidget makes its first page the current one, so the panel opens on
    // the empty page until an item is shown.
    pages_->addWidget(empty_);

    auto* holder = new QWidget;
    // This layout and the scroll area around it last as long as the panel; only content_ inside it
    // is swapped.
    contentHost_ = new QVBoxLayout(holder);
    contentHost_->setContentsMargins(0, 0, 0, 0);
    scrollPage_ = new SnapScroll(Qt::Vertical, holder, pages_);
    pages_->addWidget(scrollPage_);

    connect(&state_.navigation(), &NavigationState::selectionChanged, this, &InspectorPanel::refresh);
    connect(&state_.session(), &ScanSession::scanChanged, this, &InspectorPanel::refresh);
    connect(&state_.session(), &ScanSession::isScanningChanged, this, &InspectorPanel::refresh);
    // Results can arrive after the page was built. Each one comes back through refresh(), which
    // works out whether it alters anything shown.
    connect(inspector_.get(), &EvidenceInspector::changed, this, &InspectorPanel::refresh);
    // Comes last because it uses both pages and the inspector. A panel that is still hidden
    // returns at once, and its Show event makes up for it.
    refresh();
}

// Done in the body and not left to the members' own destruction, so the rest of the panel still
// exists while the inspector winds down.
InspectorPanel::~InspectorPanel()
{
    // Passes still running deliver to the inspector, which waits for them.
    inspector_.reset();
}

// Goes by the page on display and not by the selection, which can already differ while the panel
// is hidden and follows nothing.
bool InspectorPanel::showsEmptyState() const
{
    return pages_->currentWidget() == empty_;
}

// Condenses the state that decides the page into one string, so refresh() can compare old and new
// at once. It is empty without a selection and cannot be empty with one, since the separators
// alone give it length. Anything new that the page shows and that can change for the same item
// needs a part here, or the page will not notice the change.
QString InspectorPanel::signature() const
{
    const DiskNodePtr node = state_.navigation().selection();
    if (!node) {
        return {};
    }
    // The node's address stands beside its id, so a different node object with the same id also
    // counts as a change; the page's buttons would otherwise go on acting on the earlier object.
    QStringList parts{node->id.toString(), QString::number(quintptr(node.get())),
                      QString::number(state_.session().isScanning()), state_.session().scan() ? state_.session().scan()->id.toString() : QString(),
                      inspector_->assessedID() ? inspector_->assessedID()->toString() : QString(),
                      StorageEvidence::rawValue(inspector_->protection()),
                      inspector_->cloudStatus() ? CloudFileStatus::rawValue(inspector_->cloudStatus()->state)
                                                : QStringLiteral("-"),
                      QString::number(inspector_->cloneEvidence().has_value())};
    // A control character as separator keeps neighbouring parts apart: "1" then "23" does not read
    // the same as "12" then "3".
    return parts.join(QChar(0x1f));
}

// The one entry point for updates. Calling it too often is cheap, as an unchanged signature stops
// it before any widget is touched.
void InspectorPanel::refresh()
{
    // Hidden, the panel follows nothing: the probes start when it shows.
    if (isHidden()) {
        return;
    }
    // Comes before signature(), which reads the inspector's results; the other way round, the key
    // would describe the item followed before.
    inspector_->follow(state_.navigation().selection());
    const QString key = signature();
    // An equal key leaves the widgets in place, so a signal without news does not disturb keyboard
    // focus within the page.
    if (key == shownSignature_ && (content_ || key.isEmpty())) {
        return;
    }
    shownSignature_ = key;
    rebuild();
}

// Replaces the whole page instead of updating single labels. What has to outlive that, such as
// limitsOpen_, is a member of the panel and not of a widget on the page.
void InspectorPanel::rebuild()
{
    const DiskNodePtr node = state_.navigation().selection();
    // These point at buttons inside the old page, so they are dropped before that page is given up
    // for deletion.
    smallActions_.clear();
    stage_ = nullptr;
    if (content_) {
        // A press on one of the page's own rows or buttons may be what led here, with its handler
        // still running. deleteLater() keeps the old widgets alive until control is back in the
        // event loop, and hide() takes them off the screen and out of the layout until then.
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    if (!node) {
        Symbols::showOn(empty_->findChild<QLabel*>(QStringLiteral("emptySymbol")), QStringLiteral("sidebar.right"),
                        &Theme::faint, 26);
        pages_->setCurrentWidget(empty_);
        return;
    }
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    column->addWidget(header(*node));
    column->addWidget(headline(*node));
    column->addWidget(actionsBlock(node));
    column->addWidget(detailsCard(*node));
    column->addWidget(evidenceCard(*node));
    // A file or an empty folder has nothing to rank, so it gets no card for it.
    if (!node->children.empty()) {
        column->addWidget(largestInside(*node));
    }
    column->addStretch(1);
    contentHost_->addWidget(content_);
    pages_->setCurrentWidget(scrollPage_);
}

QWidget* InspectorPanel::header(const DiskNode& node)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconTile(node.name, node.isDirectory, box), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    // One line, cut in the middle where it must: a long file name often has no
    // space to wrap at, and its end (the extension) matters as much as its start.
    auto* name = new ElidingLabel(node.name, Fonts::qvTitle(), &Theme::ink, Qt::ElideMiddle, box);
    name->setObjectName(QStringLiteral("inspectorTitle"));
    name->setMinimumScale(0.8);
    name->setToolTip(PlainText::nameToolTip(node.name));
    text->addWidget(name);
    // The first match wins, so the order counts: a package that is also a directory reads
    // "Package", and a synthetic node reads "Group" whatever its other flags say.
    const QString kind = node.isSynthetic ? QStringLiteral("Group")
                         : node.isPackage ? QStringLiteral("Package")
                         : node.isDirectory ? QStringLiteral("Folder")
                                            : QStringLiteral("File");
    text->addWidget(new Badge(kind, box), 0, Qt::AlignLeft);
    row->addLayout(text, 1);
    return box;
}

QWidget* InspectorPanel::headline(const DiskNode& node)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    // A path without a place to break wraps anywhere, so the pane never grows
    // past its width and cuts the name and buttons.
    auto* path = new PathText(node.path, Fonts::qvCaption(), &Theme::faintText, box);
    path->setObjectName(QStringLiteral("inspectorPath"));
    column->addWidget(path);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QFont big = Fonts::system(32, QFont::Bold);
    row->addWidget(new ThemedLabel(bytesOf(node, node.allocatedSize), big, &Theme::ink, box), 0,
                   Qt::AlignBaseline);
    const auto& scan = state_.session().scan();
    // The share is left out when there is no scan, when the root holds less than one byte, which
    // would mean dividing by zero, and when the folder was unreadable, whose size is not a real
    // figure.
    if (scan && scan->root && scan->root->allocatedSize >= 1 && !node.isUnreadable) {
        row->addWidget(new ThemedLabel(ByteFormat::percent(node.allocatedSize, scan->root->allocatedSize) +
                                           QStringLiteral(" of scan"),
                                       Fonts::qvCaption(), &Theme::muted, box),
                       0, Qt::AlignBaseline);
    }
    row->addStretch(1);
    column->addLayout(row);
    return box;
}

// Takes the pointer and not a reference, because the buttons' handlers each keep a copy. A press
// therefore acts on the node the block was built for, even if the selection has moved on.
QWidget* InspectorPanel::actionsBlock(const DiskNodePtr& node)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Captures by reference, which holds because it is called only before this method returns. The
    // actions passed in outlive the call and so capture the node by value.
    auto button = [&](const QString& title, const QString& symbol, std::function<void()> action) {
        auto* b = new QVSecondaryButton(title, true, box);
        b->setSymbol(symbol);
        b->setFont(Fonts::qvBody());
        b->setEnabled(!node->isSynthetic);
        // Two share a row: they shrink with the pane rather than push the
        // column past its edge.
        b->setMinimumWidth(60);
        connect(b, &QAbstractButton::clicked, this, std::move(action));
        smallActions_.append(b);
        return b;
    };
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(button(QStringLiteral("Reveal"), QStringLiteral("arrow.up.forward.app"),
                            [this, node] { actions_.reveal(node); }));
    first->addWidget(button(QStringLiteral("Quick Look"), QStringLiteral("eye"), [this, node] { actions_.preview(node); }));
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    QWidget* focus = button(QStringLiteral("Focus"), QStringLiteral("scope"), [this, node] { actions_.focus(node); });
    focus->setAccessibleName(QStringLiteral("Focus inspector on ") + node->name);
    second->addWidget(focus);
    second->addWidget(
        button(QStringLiteral("Copy Path"), QStringLiteral("doc.on.doc"), [this, node] { actions_.copyPath(node); }));
    column->addLayout(second);

    const StorageEvidence evidence = inspector_->evidence(*node, state_.session().scan() ? &*state_.session().scan() : nullptr);
    stage_ = new QVPrimaryButton(QStringLiteral("Add to Review Queue"), true, box);
    stage_->setSymbol(QStringLiteral("tray.and.arrow.down"));
    // Three conditions must hold together: the evidence calls the item reviewable, no scan is
    // running and ChartActions accepts it. The scanning state and the inspector's protection
    // result are both part of signature(), so a change in either builds this button anew.
    stage_->setEnabled(evidence.protection == Protection::reviewable && !state_.session().isScanning() &&
                       actions_.canStage(node));
    // Set whether or not the button is enabled; Qt shows tool tips on disabled widgets too, so the
    // evidence text can be read there as well.
    stage_->setToolTip(evidence.detail());
    connect(stage_, &QAbstractButton::clicked, this,
            [this, node] { actions_.stage(node, QStringLiteral("Selected in evidence inspector for review")); });
    column->addWidget(stage_);
    if (node->isSynthetic) {
        // Fades the block as one, on top of the small buttons being disabled for a synthetic node.
        // The box takes ownership of the effect.
        auto* faded = new QGraphicsOpacityEffect(box);
        faded->setOpacity(0.5);
        box->setGraphicsEffect(faded);
    }
    return box;
}

// Lists the figures the scan recorded, then what the inspector has found so far. Rows without a
// value are left out instead of showing a zero or a dash, so the card can grow when a result
// arrives and the page is rebuilt.
QWidget* InspectorPanel::detailsCard(const DiskNode& node)
{
    auto* card = new QVCard(16);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(9);
    column->addWidget(sectionLabel(QStringLiteral("Observed metadata"), card));
    const QLocale locale;
    // Only the allocation figures of this object are read, so the protection passed in has no
    // bearing on the card.
    const StorageEvidence plain(node, state_.session().scan() ? &*state_.session().scan() : nullptr, Protection::checking);
    column->addWidget(stat(node.allocationIsEstimated ? QStringLiteral("Estimated size on disk")
                                                             : QStringLiteral("Size on disk"),
                                  bytesOf(node, node.allocatedSize), card));
    // Needs a reported allocation strictly below the logical size: 4 MB on disk for 10 MB of
    // content brings the note, equal sizes do not. An estimate is left out, as it may itself rest
    // on logical sizes.
    if (plain.allocation == StorageEvidence::Allocation::reported && plain.allocatedBytes < plain.logicalBytes) {
        column->addWidget(note(QStringLiteral("Logical size exceeds allocated space. Sparse regions, compression or "
                                              "cloud-managed content can cause this difference; the sizes alone do "
                                              "not identify the cause. Logical size is not reserved SSD space or a "
                                              "cleanup estimate."),
                               card));
    }
    column->addWidget(stat(QStringLiteral("Logical size"), bytesOf(node, node.logicalSize), card));
    // No row appears while the status is still missing or when the item is not a cloud file.
    // States other than downloaded and online-only read as unknown, and the warning about deleting
    // follows in each case that gets a row.
    if (const auto& cloud = inspector_->cloudStatus(); cloud && cloud->state != CloudFileStatus::State::notCloud) {
        const QString value = cloud->state == CloudFileStatus::State::downloaded ? QStringLiteral("Downloaded")
                              : cloud->state == CloudFileStatus::State::onlineOnly
                                  ? QStringLiteral("Online-only (not stored locally)")
                                  : QStringLiteral("Sync status unknown");
        column->addWidget(stat(cloud->provider.value_or(QStringLiteral("Cloud")), value, card));
        column->addWidget(note(QStringLiteral("Local allocation (size on disk) and logical size are shown separately "
                                              "above. Deleting a synced file can also delete it from the cloud and "
                                              "your other devices. Check the provider's own controls before removing "
                                              "it."),
                               card));
    }
    // Each of the three findings is optional and tested on its own. Private bytes are shown even
    // at zero, shared bytes only above zero, and clone references from two upwards.
    if (const auto clone = inspector_->cloneEvidenceFor(node)) {
        bool shown = false;
        if (clone->privateBytes) {
            // The count is unsigned, but the formatter is given a qint64. A value of 2^63 would
            // turn negative in the cast, so it is first capped at 2^63 - 1.
            const quint64 capped = std::min<quint64>(*clone->privateBytes, quint64(std::numeric_limits<qint64>::max()));
            column->addWidget(stat(QStringLiteral("Private allocation (reported)"),
                                          ByteFormat::string(qint64(capped)), card));
            shown = true;
        }
        // Linux reports which extents other files share (reflink copies),
        // not a count of clone references.
        if (clone->sharedBytes && *clone->sharedBytes > 0) {
            const quint64 capped = std::min<quint64>(*clone->sharedBytes, quint64(std::numeric_limits<qint64>::max()));
            column->addWidget(note(QStringLiteral("Filesystem reports ") + ByteFormat::string(qint64(capped)) +
                                       QStringLiteral(" shared with reflinked copies. Shared blocks are not additional "
                                                      "copies on disk."),
                                   card));
            shown = true;
        }
        if (clone->fullCloneCount && *clone->fullCloneCount >= 2) {
            column->addWidget(note(QStringLiteral("Filesystem reports ") + QString::number(*clone->fullCloneCount) +
                                       QStringLiteral(" full-clone references. Shared blocks are not additional copies "
                                                      "on disk."),
                                   card));
            shown = true;
        }
        // The caveat speaks of the lines above it, so it appears only if at least one of them did.
        if (shown) {
            column->addWidget(note(QStringLiteral("These are current filesystem observations. Scan totals are not "
                                                  "deduplicated by clone, and private allocation is not a Trash "
                                                  "recovery guarantee."),
                                   card));
        }
    }
    column->addWidget(stat(node.isDirectory ? QStringLiteral("Files") : QStringLiteral("Item"),
                           node.isUnreadable ? QString::fromLatin1(ChartText::kUnreadable)
                                             : locale.toString(node.fileCount),
                           card));
    if (node.isDirectory) {
        column->addWidget(
            stat(QStringLiteral("Loaded folders"),
                 node.isUnreadable ? QString::fromLatin1(ChartText::kUnreadable)
                                   : locale.toString(ChartFilter::loadedFolders(node, state_.scanTree())),
                 card));
    }
    // The scan's root has no parent and gets no row. A parent of less than one byte is skipped
    // too, since the share would divide by zero.
    if (const DiskNodePtr parent = node.parent(); parent && parent->allocatedSize >= 1 && !node.isUnreadable) {
        column->addWidget(stat(QStringLiteral("Of parent"),
                                      ByteFormat::percent(node.allocatedSize, parent->allocatedSize), card));
    }
    if (node.modified) {
        column->addWidget(stat(QStringLiteral("Modified"), dateText(*node.modified), card));
        column->addWidget(note(QStringLiteral("Modified is the filesystem modification date. It does not establish "
                                              "when this item was last opened or whether it is currently in use."),
                               card));
    }
    if (node.created) {
        column->addWidget(
            stat(QStringLiteral("Created"), DateFormat::relative(node.created), card));
    }
    return card;
}

// Moves from how the size was obtained, through the item's protection, to how much the scan
// covered. The protection part follows the inspector's present result, so it can change for the
// same item once a check completes.
QWidget* InspectorPanel::evidenceCard(const DiskNode& node)
{
    auto* card = new QVCard(16);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);
    const StorageEvidence evidence = inspector_->evidence(node, state_.session().scan() ? &*state_.session().scan() : nullptr);
    column->addWidget(sectionLabel(QStringLiteral("Evidence for review"), card));
    const bool reported = evidence.allocation == StorageEvidence::Allocation::reported;
    const bool unknown = evidence.allocation == StorageEvidence::Allocation::unknown;
    auto* allocation = new QHBoxLayout;
    allocation->setSpacing(6);
    auto* icon = new QLabel(card);
    // Unknown and estimated sizes share the warning symbol; the heading and note beside it tell
    // them apart.
    Symbols::showOn(icon, reported ? QStringLiteral("internaldrive") : QStringLiteral("exclamationmark.circle"),
                    &Theme::ink, 14);
    allocation->addWidget(icon);
    allocation->addWidget(strong(reported  ? QStringLiteral("Filesystem-reported allocation")
                                 : unknown ? QStringLiteral("Size unknown")
                                           : QStringLiteral("Estimated allocation"),
                                 card),
                          1);
    column->addLayout(allocation);
    column->addWidget(note(reported  ? QStringLiteral("Size on disk is reported by the filesystem. It is not a recovery "
                                                      "promise.")
                           : unknown ? QStringLiteral("This folder could not be read, so the size of what it holds is "
                                                      "unknown.")
                                     : QStringLiteral("Allocation metadata was unavailable for some files; logical size "
                                                      "is used as a fallback."),
                           card));
    column->addWidget(divider(card));
    column->addWidget(strong(StorageEvidence::title(evidence.protection), card));
    column->addWidget(note(evidence.detail(), card));
    column->addWidget(divider(card));
    column->addWidget(strong(QStringLiteral("Scan coverage"), card));
    column->addWidget(note(evidence.coverage.explanation(), card));
    if (evidence.scanFinishedAt) {
        column->addWidget(new ThemedLabel(QStringLiteral("Scan completed ") + dateText(*evidence.scanFinishedAt),
                                          Fonts::qvCaption(), &Theme::faintText, card));
    }
    column->addWidget(divider(card));
    column->addWidget(note(QStringLiteral("Recovery is not estimated. Moving to Trash does not immediately free space."),
                           card));
    auto* limits = new QToolButton(card);
    limits->setText(QStringLiteral("Storage measurement limits"));
    limits->setFont(Fonts::qvCaption());
    limits->setCheckable(true);
    // Restores the state kept in limitsOpen_, so a section the user opened stays open when the
    // page is rebuilt. It is set before the signal is connected and so does not run the handler.
    limits->setChecked(limitsOpen_);
    limits->setAutoRaise(true);
    limits->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    limits->setArrowType(limitsOpen_ ? Qt::DownArrow : Qt::RightArrow);
    column->addWidget(limits, 0, Qt::AlignLeft);
    auto* hidden = new QWidget(card);
    auto* hiddenColumn = new QVBoxLayout(hidden);
    hiddenColumn->setContentsMargins(0, 0, 0, 0);
    hiddenColumn->setSpacing(6);
    hiddenColumn->addWidget(note(QStringLiteral("Recovery is not estimated. Allocated bytes do not establish unique "
                                                "storage blocks: clones, snapshots, sparse files and cloud-managed "
                                                "data can affect the result."),
                                 hidden));
    hiddenColumn->addWidget(note(QStringLiteral("Moving an item to Trash does not immediately free space. Nothing here "
                                                "empties Trash automatically."),
                                 hidden));
    hidden->setVisible(limitsOpen_);
    column->addWidget(hidden);
    // The handler keeps plain pointers to the button and the section. Both are children of the
    // same card, and the connection ends with the button that sends the signal. Only limitsOpen_
    // is remembered beyond the card.
    connect(limits, &QToolButton::toggled, this, [this, limits, hidden](bool open) {
        limitsOpen_ = open;
        limits->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        hidden->setVisible(open);
    });
    if (evidence.isPackage) {
        column->addWidget(note(QStringLiteral("This is a package. Review its contents and the application that uses it "
                                              "before staging the whole package."),
                               card));
    }
    return card;
}

// Lists the node's topChildren in the order they are stored, without sorting here. The figure in
// the heading counts these rows, not all the children.
QWidget* InspectorPanel::largestInside(const DiskNode& node)
{
    auto* card = new QVCard(16);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(sectionLabel(QStringLiteral("Ranked contents"), card));
    head->addStretch(1);
    head->addWidget(new ThemedLabel(QStringLiteral("Showing ") + QString::number(node.topChildren.size()),
                                    Fonts::qvCaption(), &Theme::faintText, card));
    column->addLayout(head);
    const DiskNodePtr selection = state_.navigation().selection();
    for (const DiskNodePtr& child : node.topChildren) {
        column->addWidget(new RankedRow(*child, node.allocatedSize, selection && selection->id == child->id,
                                        [this, child] { actions_.select(child); }, card));
    }
    return card;
}

QSize InspectorPanel::sizeHint() const
{
    // The pane's ideal width; the split keeps it between 300 and 420.
    return {340, QWidget::sizeHint().height()};
}

// Collects texts from the current page only, not from the empty page, and returns an empty list if
// no page was built. A StatRow gives its accessible name and a button its caption.
QStringList InspectorPanel::shownTexts() const
{
    QStringList texts;
    if (!content_) {
        return texts;
    }
    for (QWidget* w : content_->findChildren<QWidget*>()) {
        // Tests each widget's own hidden flag and not whether it is on screen, so the page can be
        // read even while the window is not shown.
        if (w->isHidden()) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            texts << label->text();
        } else if (auto* row = qobject_cast<StatRow*>(w)) {
            texts << row->accessibleName();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            texts << button->text();
        }
    }
    return texts;
}

// Reacts first and then hands the event on in every case, because the base class still has to run
// its own handling of showing, hiding and painting.
bool InspectorPanel::event(QEvent* event)
{
    if (ThemeEnvironment::isEnvironmentEvent(event)) {
        // A theme change leaves the signature as it was. Clearing it makes the key of a selected
        // item count as new, so that item's page is built again.
        shownSignature_.clear();
        refresh();
    }
    if (event->type() == QEvent::Show) {
        refresh();
    } else if (event->type() == QEvent::Hide && isHidden()) {
        // Hiding the panel forgets its results; showing it probes afresh.
        inspector_->follow(nullptr);
        // Qt also sends Hide when a parent is hidden; the isHidden() test is true only if the
        // panel itself was, so results survive the former. Clearing the key makes a selected
        // item's page be built anew at the next Show.
        shownSignature_.clear();
    }
    return QWidget::event(event);
}

// Fills the full background with the current theme's paper colour; the child widgets paint over it
// afterwards.
void InspectorPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeEnvironment::theme(this).paper);
}

} // namespace qv
