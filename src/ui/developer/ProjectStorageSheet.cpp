/*
 * Lists the Git checkouts of one scan and lets each dependency or build folder in them be examined
 * and then staged for cleanup. The constructor builds the frame, shows a busy row and starts the
 * inventory on pool_; its completion stores groups_ or error_ and calls showContent(), which fills
 * the scroll area through checkoutBlock(). That in turn calls cacheRow() when a checkout is first
 * expanded. Pool work gets copies of what it needs plus a token from stop_, and completions test
 * QPointers before they touch a widget. In a row, staging needs a passed examination first.
 */
#include "ui/developer/ProjectStorageSheet.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/ErrorText.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/state/AppState.hpp"
#include "core/foundation/PoolTask.hpp"
#include "ui/managed/SheetParts.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/Theme.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

ProjectStorageSheet::ProjectStorageSheet(AppState& state, ScanResult scan, QWidget* parent,
                                         ProjectRepositories::GitPath gitPath)
    : QDialog(parent), state_(state), scan_(std::move(scan)), stop_(std::make_shared<std::stop_source>())
{
    // Both folders go into every examination. They are set here, before a row exists that could
    // copy the struct, and a caller may still change the public field before a check is pressed.
    examination.currentApp = QCoreApplication::applicationDirPath();
    examination.dataDirectory = RuntimePaths::persistedDataDirectory();
    setWindowTitle(QStringLiteral("Projects & Worktrees"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(620, 360);
    resize(740, 480);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(new ThemedLabel(QStringLiteral("Projects & Worktrees"), Fonts::system(17, QFont::Bold),
                                      &Theme::ink, this));
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press Done
    // and close the sheet.
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(wrappingLabel(QStringLiteral("Checkout sizes include all scanned contents. Expand a checkout to "
                                                   "review individual dependency and build folders."),
                                    Fonts::qvBody(), &Theme::ink, this));
    if (ProjectRepositories::coverageIsLimited(scan_)) {
        column->addWidget(wrappingLabel(
            QStringLiteral("Scan coverage is limited. Some checkouts, sizes or contents may be missing."),
            Fonts::qvBody(), &Theme::muted, this));
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the host resized to the viewport and no horizontal bar, wrapping labels break at the
    // sheet's width instead of running off to the side.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host_ = new QWidget(scroll);
    host_->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content_ = new QVBoxLayout(host_);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(8);
    // A short list, or a single message, stays at the top instead of being spread over the
    // viewport's height.
    content_->setAlignment(Qt::AlignTop);
    scroll->setWidget(host_);
    column->addWidget(scroll, 1);
    // Neither loaded_ nor error_ is set yet, so this call puts up the busy row that stands until
    // the load below completes.
    showContent();

    struct Load {
        std::map<QString, std::vector<ProjectCheckout>> groups;
        std::optional<QString> error;
    };
    QPointer<ProjectStorageSheet> self(this);
    // The token is a copy that shares the stop state, so the worker can go on testing it without
    // reaching into the sheet.
    const std::stop_token token = stop_->get_token();
    whenFinished<Load>(
        this, pool_,
        [scan = scan_, gitPath, token] {
            Load load;
            try {
                load.groups = ProjectRepositories::group(ProjectCheckout::inventory(scan, token), gitPath, token);
            } catch (...) {
                load.error = errorText(std::current_exception());
            }
            return load;
        },
        [self](Load load) {
            if (!self) {
                return;
            }
            // Either the error or the groups are taken over, never both: after a failure loaded_
            // stays false and groups_ stays empty. The content is redrawn before the signal goes
            // out, so a listener already finds the new rows.
            if (load.error) {
                self->error_ = load.error;
            } else {
                self->groups_ = std::move(load.groups);
                self->loaded_ = true;
            }
            self->showContent();
            emit self->loadedChanged();
        });
}

// The stop request comes before the members are destroyed. pool_ then goes first and its
// destructor waits for running tasks, so a task that heeds the token shortens that wait.
ProjectStorageSheet::~ProjectStorageSheet() { stop_->request_stop(); }

// Rebuilds the whole scroll content from error_, loaded_ and groups_, tested in that order. A
// failed load leaves loaded_ false, so testing loaded_ first would show the busy row for good.
void ProjectStorageSheet::showContent()
{
    discardLayoutItems(content_);
    if (error_) {
        content_->addWidget(wrappingLabel(*error_, Fonts::qvBody(), &Theme::ink, host_));
        return;
    }
    if (!loaded_) {
        auto* row = new QHBoxLayout;
        row->addWidget(new BusyIndicator(16, host_));
        row->addWidget(
            new ThemedLabel(QStringLiteral("Reading project locations…"), Fonts::qvBody(), &Theme::ink, host_));
        row->addStretch(1);
        content_->addLayout(row);
        return;
    }
    if (groups_.empty()) {
        content_->addWidget(new ThemedLabel(QStringLiteral("No Git checkout markers were recorded in this scan."),
                                            Fonts::qvBody(), &Theme::ink, host_));
        return;
    }
    // std::map keeps the keys in plain text order.
    for (const auto& [key, checkouts] : groups_) {
        auto* section = new ThemedLabel(PlainText::name(key), Fonts::system(12, QFont::Bold), &Theme::muted, host_);
        section->setObjectName(QStringLiteral("repositoryKey"));
        SheetParts::selectable(section);
        content_->addWidget(section);
        for (const ProjectCheckout& checkout : checkouts) {
            content_->addWidget(checkoutBlock(checkout, host_));
        }
    }
}

// Builds one checkout: a head line with arrow, root and size, and under it a body that starts
// hidden. The folder rows are left to the toggle handler, so a scan with many checkouts doesn't
// create all their widgets at once.
QWidget* ProjectStorageSheet::checkoutBlock(const ProjectCheckout& checkout, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* disclosure = new QToolButton(block);
    disclosure->setObjectName(QStringLiteral("checkoutDisclosure"));
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setAutoRaise(true);
    disclosure->setCheckable(true);
    // The button shows just an arrow, so the root path is what tells a screen reader which
    // checkout it opens.
    disclosure->setAccessibleName(checkout.root);
    head->addWidget(disclosure);
    head->addWidget(new ElidingLabel(checkout.root, Fonts::qvBody(), &Theme::ink, Qt::ElideMiddle, block), 1);
    head->addWidget(new ThemedLabel(ByteFormat::string(checkout.allocated), Fonts::qvBody(), &Theme::ink, block));
    column->addLayout(head);

    auto* body = new QWidget(block);
    body->setObjectName(QStringLiteral("checkoutBody"));
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(28, 0, 0, 6);
    lines->setSpacing(6);
    // The line is left out when no figure comes back, which is different from a figure of zero:
    // that one is shown.
    if (const auto other = ProjectRepositories::otherContents(checkout)) {
        lines->addWidget(new ThemedLabel(QStringLiteral("Other scanned contents · ") + ByteFormat::string(*other),
                                         Fonts::qvBody(), &Theme::muted, body));
    }
    if (checkout.caches.empty()) {
        lines->addWidget(new ThemedLabel(QStringLiteral("No manifest-backed Node or Swift build folders recorded."),
                                         Fonts::qvBody(), &Theme::ink, body));
    }
    // Sorted as a copy because the checkout is const here. The handler below then keeps its own
    // copy of the sorted list, so it doesn't depend on groups_ staying as it is.
    std::vector<ProjectCheckout::Location> caches = checkout.caches;
    std::stable_sort(caches.begin(), caches.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    // Rows are built on first expansion only.
    body->hide();
    connect(disclosure, &QToolButton::toggled, this,
            [this, disclosure, body, lines, caches, root = checkout.root, built = false](bool open) mutable {
                disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
                if (open && !built) {
                    built = true;
                    for (const auto& cache : caches) {
                        lines->addWidget(cacheRow(cache, root, body));
                    }
                }
                body->setVisible(open);
            });
    column->addWidget(body);
    return block;
}

// Builds one folder's row, which moves between two buttons: "Check for cleanup" until an
// examination passes, then "Add to Review Queue" until it is pressed. Both handlers change the
// shared RowState and call sync(), which derives the buttons from it.
QWidget* ProjectStorageSheet::cacheRow(const ProjectCheckout::Location& cache, const QString& root, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("projectCacheRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(SheetParts::selectable(new ThemedLabel(PlainText::name(ProjectRepositories::relativePath(cache.path, root)),
                                                          Fonts::qvBody(), &Theme::ink, row)),
                   1);
    auto* reveal = new QPushButton(QStringLiteral("Reveal in File Manager"), row);
    reveal->setAutoDefault(false);
    connect(reveal, &QPushButton::clicked, this, [path = cache.path] { DesktopActions::revealInFileManager(path); });
    top->addWidget(reveal);
    column->addLayout(top);
    column->addWidget(new ThemedLabel(ByteFormat::string(cache.allocated) + QStringLiteral(" · beside ") +
                                          PlainText::name(ProjectRepositories::manifestName(cache.path)),
                                      Fonts::qvBody(), &Theme::muted, row));
    // The empty message stays hidden, so it takes no space until say() has a text for it.
    auto* message = SheetParts::selectable(wrappingLabel(QString(), Fonts::qvCaption(), &Theme::ink, row));
    message->hide();
    column->addWidget(message);
    auto* check = new QPushButton(QStringLiteral("Check for cleanup"), row);
    auto* add = new QPushButton(QStringLiteral("Add to Review Queue"), row);
    for (QPushButton* b : {check, add}) {
        b->setAutoDefault(false);
        column->addWidget(b, 0, Qt::AlignLeft);
    }
    add->hide();

    // Row state: the item of the last passed examination, and whether one runs.
    struct RowState {
        std::optional<CleanupItem> reviewed;
        bool checking = false;
    };
    // Shared because sync and both pending completions hold it; a completion that arrives after
    // the row has gone still has a valid state to let go of.
    auto rowState = std::make_shared<RowState>();
    // The single place that sets the buttons. One of the two shows at a time, depending on whether
    // reviewed holds an item. A folder already in the queue can't be checked again, and adding
    // waits while a cleanup or a scan runs.
    const auto sync = [this, rowState, check, add, path = cache.path] {
        check->setVisible(!rowState->reviewed);
        add->setVisible(rowState->reviewed.has_value());
        check->setText(rowState->checking ? QStringLiteral("Checking…") : QStringLiteral("Check for cleanup"));
        check->setEnabled(!rowState->checking && !state_.cleanup().contains(path));
        add->setEnabled(!state_.cleanup().isRunning() && !state_.session().isScanning());
    };
    const auto say = [message](const QString& text) {
        message->setText(text);
        message->setVisible(!text.isEmpty());
    };
    // The row is the context object, so these connections end with it and sync can't run on
    // deleted buttons. They also bring the check button back when the folder leaves the queue.
    connect(&state_.cleanup(), &CleanupQueue::itemsChanged, row, sync);
    connect(&state_.cleanup(), &CleanupQueue::isRunningChanged, row, sync);
    connect(&state_.session(), &ScanSession::isScanningChanged, row, sync);
    sync();

    connect(check, &QPushButton::clicked, row, [this, rowState, sync, say, cache, root, row] {
        rowState->checking = true;
        sync();
        struct Outcome {
            std::optional<CleanupItem> item;
            QString refusal;
        };
        QPointer<QWidget> alive(row);
        QPointer<ProjectStorageSheet> self(this);
        whenFinished<Outcome>(
            this, pool_,
            [cache, root, setup = examination, run = examine, token = stop_->get_token()] {
                Outcome outcome;
                try {
                    outcome.item = run(cache, root, setup, token);
                } catch (...) {
                    outcome.refusal = ProjectCacheCheck::refusalText(std::current_exception());
                }
                return outcome;
            },
            [alive, self, rowState, sync, say](Outcome outcome) {
                // Both are tested because the row can go while the sheet stays, for example when
                // showContent() discards the list.
                if (!alive || !self) {
                    return;
                }
                if (outcome.item) {
                    rowState->reviewed = outcome.item;
                    say(ProjectRepositories::kExaminedMessage);
                } else {
                    // reviewed stays empty after a refusal, so sync() below offers the check
                    // button again and the user can retry.
                    say(outcome.refusal);
                }
                rowState->checking = false;
                sync();
                emit self->rowSettled();
            });
    });
    connect(add, &QPushButton::clicked, row, [this, rowState, sync, say, row] {
        if (!rowState->reviewed) {
            return;
        }
        // The queue checks the folder once more, on its own pool.
        CleanupQueue* queue = &state_.cleanup();
        const CleanupItem reviewed = *rowState->reviewed;
        // A passed examination is good for one attempt. Taking the item out before sync() hides
        // the add button, so a second press can't stage it twice, and shows the check button
        // disabled as "Checking…". If staging fails, the folder has to be examined again.
        rowState->reviewed.reset();
        rowState->checking = true;
        sync();
        QPointer<QWidget> alive(row);
        QPointer<ProjectStorageSheet> self(this);
        queue->stageAll([reviewed] { return std::vector<CleanupItem>{reviewed}; },
                        [alive, self, queue, reviewed, rowState, sync, say](int staged) {
                            if (!alive || !self) {
                                return;
                            }
                            // The order matters: after a successful staging the queue may cover
                            // the path too, so the count is tested first. Only when nothing was
                            // staged and the path isn't covered does the queue's last error
                            // explain the refusal.
                            if (staged > 0) {
                                say(QStringLiteral("Added to the Review Queue."));
                            } else if (queue->covers(reviewed.path)) {
                                // The queue keeps its last, unrelated message for this refusal.
                                say(QStringLiteral("This path is already covered by the queue."));
                            } else {
                                say(queue->lastError().value_or(QStringLiteral("This path could not be added.")));
                            }
                            rowState->checking = false;
                            sync();
                            emit self->rowSettled();
                        });
    });
    return row;
}

// Goes through the same toggled handler as a click, so folder rows are built here too. Checkouts
// already open emit no signal and stay as they are. Before the load completes there is nothing to
// expand.
void ProjectStorageSheet::expandAll()
{
    for (QToolButton* disclosure : findChildren<QToolButton*>(QStringLiteral("checkoutDisclosure"))) {
        disclosure->setChecked(true);
    }
}

QStringList ProjectStorageSheet::shownTexts() const
{
    QStringList texts;
    // Depth-first in layout order.
    std::function<void(const QWidget*)> visit = [&](const QWidget* widget) {
        for (QObject* child : widget->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // isHidden() tells whether the widget itself was hidden, so the texts can be read even
            // when the sheet was never shown. A collapsed body is skipped with everything inside
            // it.
            if (!w || w->isHidden()) {
                continue;
            }
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
                texts << label->text();
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                texts << button->text();
            }
            visit(w);
        }
    };
    visit(host_);
    return texts;
}

} // namespace qv
