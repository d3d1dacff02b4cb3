/*
 * Connects a search object to a field, scope buttons, a result list and a preview. Input goes to
 * the search object, and its signals come back to refresh(), which sets the field, scope, busy
 * mark and visible page, or to resultsChanged(), which replaces the rows. The chosen hit lives in
 * selection_, and setSelection() is the one place that writes it and brings delegate, list and
 * preview into line. Reveal, Quick Look and staging go out through the supplied actions; staging
 * is prepared on a pool first.
 */
#include "ui/search/SearchTab.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/search/NameMatcher.hpp"
#include "core/search/SearchStaging.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/Placeholder.hpp"
#include "ui/search/SearchPreview.hpp"
#include "ui/search/SearchResultsModel.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/QVSplitView.hpp"
#include "ui/theme/SegmentedButtons.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

// The field's capsule: card fill, a 1-point line border inside its edge.
class Capsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = ThemeEnvironment::theme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1-point pen is centred on its path, so the path runs half a point inside the edge and
        // the line is not clipped. A field 30 high gives a path 29 high and a radius of 14.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = r.height() / 2;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        painter.fillPath(path, theme.card);
        painter.setPen(QPen(theme.line, 1));
        painter.drawPath(path);
    }
};

} // namespace

SearchTab::SearchTab(SpotlightSearch& search, SearchTabActions actions, QWidget* parent)
    : QWidget(parent), search_(search), actions_(std::move(actions)),
      stagingStop_(std::make_shared<std::stop_source>())
{
    setAutoFillBackground(true);
    auto* split = new QVSplitView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // Creates the model, the delegate and the list that the handlers connected below rely on, so
    // it comes before them.
    QWidget* results = buildResultsPane();
    preview_ = new SearchPreview;
    // The list and the preview share the width evenly: a long path needs
    // the room as much as the preview does.
    split->addPane(results, 1);
    split->addPane(preview_, 1);
    if (QSplitter* splitter = split->splitter()) {
        splitter->setSizes({500, 500});
    }

    connect(preview_, &SearchPreview::revealRequested, this, &SearchTab::revealSelection);
    connect(preview_, &SearchPreview::quickLookRequested, this, &SearchTab::quickLookSelection);
    connect(preview_, &SearchPreview::stageRequested, this, &SearchTab::stageSelection);

    // A new text or scope drops the selection at once, before any new results arrive, so the
    // preview does not show a hit of the former query.
    connect(&search_, &SpotlightSearch::textChanged, this, [this] { setSelection(std::nullopt); });
    connect(&search_, &SpotlightSearch::scopeChanged, this, [this] { setSelection(std::nullopt); });
    connect(&search_, &SpotlightSearch::resultsChanged, this, &SearchTab::resultsChanged);
    connect(&search_, &SpotlightSearch::changed, this, &SearchTab::refresh);

    // The search object exists before the tab and may already hold results, for which no signal
    // will come. refresh() then picks the page that fits them.
    model_->setHits(search_.results());
    applyTheme();
    refresh();
}

// Takes the search object from the application state and adds the one thing that needs the shell:
// requests to focus the field.
SearchTab::SearchTab(AppState& state, SearchTabActions actions, QWidget* parent)
    : SearchTab(state.search(), std::move(actions), parent)
{
    connect(&state.shell(), &ShellState::searchFocusRequestChanged, this, &SearchTab::focusSearchField);
}

SearchTab::~SearchTab()
{
    // Tells staging work that is still under way to give up, since its result has no receiver once
    // the tab is gone. The jobs hold tokens of this same source.
    stagingStop_->request_stop();
}

QWidget* SearchTab::buildResultsPane()
{
    auto* pane = new QWidget;
    pane->setMinimumWidth(300);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    headerLayout->setSpacing(10);

    fieldCapsule_ = new Capsule;
    auto* fieldRow = new QHBoxLayout(fieldCapsule_);
    fieldRow->setContentsMargins(12, 8, 12, 8);
    fieldRow->setSpacing(6);
    fieldSymbol_ = new QLabel;
    fieldRow->addWidget(fieldSymbol_);
    field_ = new QLineEdit;
    field_->setFrame(false);
    field_->setPlaceholderText(placeholderText());
    field_->setAccessibleName(QStringLiteral("Search indexed file names"));
    field_->setFont(Fonts::qvBody());
    // Set before the connection below, and refresh() may set it again later. Neither reaches the
    // search object, because textEdited reports only edits by the user, not setText().
    field_->setText(search_.text());
    fieldRow->addWidget(field_, 1);
    busy_ = new BusyIndicator(14);
    busy_->setAccessibleName(tr("Searching"));
    busy_->setVisible(false);
    fieldRow->addWidget(busy_);
    headerLayout->addWidget(fieldCapsule_);
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { search_.setText(text); });

    caption_ = new QLabel(QStringLiteral("Uses the system file-name index (plocate) when installed, else your latest scan. Files "
                                         "outside them may not appear."));
    caption_->setFont(Fonts::qvCaption());
    caption_->setWordWrap(true);
    caption_->setAlignment(Qt::AlignHCenter);
    headerLayout->addWidget(caption_);

    auto* picker = new QWidget;
    picker->setAccessibleName(tr("Search scope"));
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    scopes_ = new QButtonGroup(this);
    scopes_->setExclusive(true);
    const std::vector<SearchScope>& allScopes = SearchScopes::all();
    for (SearchScope scope : allScopes) {
        auto* button = new QPushButton(SearchScopes::rawValue(scope));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setCursor(Qt::PointingHandCursor);
        pickerRow->addWidget(button);
        // The scope's number serves as the button id. The click handler turns it back into a
        // scope, and refresh() uses it to find the button.
        scopes_->addButton(button, int(scope));
    }
    SegmentedButtons::style(picker, scopes_->buttons());
    picker_ = picker;
    headerLayout->addWidget(picker, 0, Qt::AlignHCenter);
    // idClicked is not sent by setChecked(), so refresh() can mark a button without setting the
    // scope again.
    connect(scopes_, &QButtonGroup::idClicked, this, [this](int id) { search_.setScope(SearchScope(id)); });
    column->addWidget(header);

    // Pages are added in the order hint, list, failure, no matches. refresh() uses the number of a
    // Content value as the page index, so the enumeration and this order must stay the same.
    body_ = new QStackedWidget;
    const Placeholder hint = Placeholder::make(QStringLiteral("sparkle.magnifyingglass"), tr("Type at least two characters"),
                                               QStringLiteral("Uses the local file-name index — nothing leaves your computer."));
    hint_ = hint.widget;
    body_->addWidget(hint_);

    list_ = new QListView;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure a single row for all of them, which holds because the delegate's
    // height depends on the fonts alone.
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAccessibleName(tr("Search results"));
    model_ = new SearchResultsModel(this);
    delegate_ = new SearchRowDelegate(this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // Lets eventFilter() see Space and Return before the list handles them.
    list_->installEventFilter(this);
    // Must follow setModel(), which gives the view a new selection model; a connection made
    // earlier would be tied to the old one.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SearchTab::listSelectionChanged);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = list_->indexAt(pos);
        if (!index.isValid()) {
            return;
        }
        // The path is copied out before the menu opens. exec() runs its own event loop, so the
        // results can be replaced meanwhile and the index would no longer hold. The menu acts on
        // this path, whatever the selection is.
        const QString path = index.data(SearchResultsModel::PathRole).toString();
        QMenu menu(this);
        menu.addAction(tr("Reveal in File Manager"), this, [this, path] {
            if (actions_.reveal) {
                actions_.reveal(path);
            }
        });
        menu.addAction(tr("Quick Look"), this, [this, path] {
            if (actions_.quickLook) {
                actions_.quickLook({path});
            }
        });
        menu.exec(list_->viewport()->mapToGlobal(pos));
    });
    body_->addWidget(list_);

    // A text centred in the pane. It takes the pane's width and centres its
    // lines itself: a wrapping label placed with an alignment is measured at
    // one line's height and loses the rest.
    auto centred = [](QLabel* label) {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addStretch();
        pageLayout->addWidget(label);
        pageLayout->addStretch();
        return page;
    };
    failure_ = new QLabel;
    failure_->setObjectName(QStringLiteral("searchFailure"));
    failure_->setFont(Fonts::qvBody());
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignHCenter);
    // The message comes from the search object, so it is shown literally and not interpreted as
    // markup.
    failure_->setTextFormat(Qt::PlainText);
    failure_->setContentsMargins(14, 0, 14, 0);
    body_->addWidget(centred(failure_));
    noMatches_ = new QLabel(noMatchesText());
    noMatches_->setFont(Fonts::qvBody());
    noMatches_->setAlignment(Qt::AlignHCenter);
    body_->addWidget(centred(noMatches_));
    column->addWidget(body_, 1);
    return pane;
}

void SearchTab::applyTheme()
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.paper);
    palette.setColor(QPalette::Base, theme.paper);
    setPalette(palette);
    Symbols::showOn(fieldSymbol_, QStringLiteral("magnifyingglass"), theme.faint, 12);
    setTextColor(field_, theme.ink);
    setTextColor(caption_, theme.muted);
    setTextColor(noMatches_, theme.muted);
    picker_->setFont(Fonts::qvCaption());
    setTextColor(failure_, theme.muted);
    // The capsule and the rows look up the theme each time they paint, so a repaint is all they
    // need.
    fieldCapsule_->update();
    list_->viewport()->update();
}

void SearchTab::refresh()
{
    // Writing the text only when it differs keeps the cursor in place while the user types, since
    // each edit comes back here through the search object.
    if (field_->text() != search_.text()) {
        field_->setText(search_.text());
    }
    if (QAbstractButton* button = scopes_->button(int(search_.scope())); button && !button->isChecked()) {
        button->setChecked(true);
    }
    busy_->setVisible(search_.isSearching());

    // Also the answer when no case below applies: the list page, even if it is empty.
    Content next = Content::results;
    using State = SpotlightSearch::State;
    // The order decides. A text too short to search shows the hint even if old results remain.
    // Next, existing rows or a search that is waiting or running show the list, so neither a
    // failure nor "no matches" appears before the search has ended.
    if (!SearchText::isSearchable(search_.text())) {
        next = Content::hint;
    } else if (!search_.results().empty() || search_.isSearching() || search_.state() == State::waiting) {
        next = Content::results;
    } else if (search_.state() == State::failed) {
        next = Content::failure;
    } else if (search_.showsNoMatches()) {
        next = Content::noMatches;
    }
    content_ = next;
    failure_->setText(search_.errorMessage().value_or(QString()));
    body_->setCurrentIndex(int(next));
}

void SearchTab::resultsChanged()
{
    // While the flag is set, listSelectionChanged() ignores whatever the reset does to the list's
    // selection; selection_ must survive until it is looked up below.
    syncingList_ = true;
    model_->setHits(search_.results());
    syncingList_ = false;
    std::optional<SearchHit> kept;
    // The selection follows its path, not its row: a hit that moves from row 3 to row 0 stays
    // selected. The new copy is taken, so a changed size or date reaches the preview. If the path
    // is gone, the selection is cleared.
    if (selection_) {
        const int row = model_->rowOf(selection_->path);
        if (row >= 0) {
            kept = model_->hits()[std::size_t(row)];
        }
    }
    setSelection(kept);
}

void SearchTab::selectPath(const QString& path)
{
    const int row = model_->rowOf(path);
    // An unknown path clears the selection instead of keeping the former one.
    setSelection(row >= 0 ? std::optional<SearchHit>(model_->hits()[std::size_t(row)]) : std::nullopt);
}

void SearchTab::setSelection(std::optional<SearchHit> hit)
{
    selection_ = std::move(hit);
    delegate_->setSelectedPath(selection_ ? selection_->path : QString());
    // Changing the list's selection sends selectionChanged, which would lead through
    // listSelectionChanged() and selectPath() back into this method. The flag breaks that circle.
    syncingList_ = true;
    const int row = selection_ ? model_->rowOf(selection_->path) : -1;
    if (row >= 0) {
        list_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    } else {
        list_->selectionModel()->clearSelection();
    }
    syncingList_ = false;
    // The view does not know that the delegate's path has changed, so the old and the new row are
    // repainted by updating the whole viewport.
    list_->viewport()->update();
    preview_->setHit(selection_);
}

void SearchTab::listSelectionChanged()
{
    // Only changes made by the user in the list go on from here; those made by setSelection()
    // itself stop.
    if (syncingList_) {
        return;
    }
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        setSelection(std::nullopt);
        return;
    }
    // Goes by path, so if two rows share one, the first of them becomes the current row.
    selectPath(selected.first().data(SearchResultsModel::PathRole).toString());
}

void SearchTab::focusSearchField()
{
    field_->setFocus(Qt::OtherFocusReason);
}

void SearchTab::revealSelection()
{
    // Both the selection and the action are optional; without either the request does nothing.
    if (selection_ && actions_.reveal) {
        actions_.reveal(selection_->path);
    }
}

void SearchTab::quickLookSelection()
{
    if (selection_ && actions_.quickLook) {
        actions_.quickLook({selection_->path});
    }
}

void SearchTab::stageSelection()
{
    if (!selection_) {
        return;
    }
    // The hit and the token are copied, so the job uses nothing of the tab, and a later change of
    // selection does not alter what is being staged.
    const SearchHit hit = *selection_;
    const std::stop_token stop = stagingStop_->get_token();
    // Every request is handed over, not only the newest: each stages its hit.
    whenFinished<std::optional<CleanupItem>>(
        this, stagingPool_,
        [hit, stop]() -> std::optional<CleanupItem> {
            try {
                return SearchStaging::item(hit, stop);
            } catch (const CancellationError&) {
                // A stopped job ends in an empty result, which the receiver below drops without
                // calling the action or sending the signal.
                return std::nullopt;
            }
        },
        [this](std::optional<CleanupItem> item) {
            if (!item) {
                return;
            }
            // The action is optional, but the signal is sent for each finished item, and after the
            // action has run.
            if (actions_.stage) {
                actions_.stage(*item);
            }
            emit stageHandedOver(*item);
        });
}

void SearchTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimized window
    // is restored. The selection and the focus are then left as they were.
    if (!event->spontaneous()) {
        // Entering the screen anew starts without a selection.
        setSelection(std::nullopt);
        focusSearchField();
    }
}

bool SearchTab::event(QEvent* event)
{
    // An environment event that arrives before the field has been created is left to the base
    // class alone.
    if (ThemeEnvironment::isEnvironmentEvent(event) && field_) {
        applyTheme();
    }
    return QWidget::event(event);
}

bool SearchTab::eventFilter(QObject* watched, QEvent* event)
{
    // The keys are taken over only while a hit is selected; otherwise the list treats them as
    // usual.
    if (watched == list_ && event->type() == QEvent::KeyPress && selection_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            quickLookSelection();
            // Returning true ends the handling, so the list does not also use Space for its own
            // selection.
            return true;
        }
        // Key_Return is the main key and Key_Enter the one on the keypad; both reveal the hit.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            revealSelection();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
