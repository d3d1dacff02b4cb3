/*
 * Lets the user pick a source and a destination, run a verified copy and reveal the result, all
 * from one window-modal dialog. The controller holds the state: buttons forward to it, and its
 * changed signal runs refresh(), which redraws the widgets from it. While the controller is
 * working, the dialog refuses to close, whichever way that is asked for. Paths come from chooser_,
 * which starts out as the static choose(), a file panel adapted to accept a file or a folder.
 */
#include "ui/cleanup/VerifiedArchiveView.hpp"

#include "core/platform/ChooserFolders.hpp"
#include "core/state/AppState.hpp"
#include "ui/theme/DesktopActions.hpp"
#include "ui/theme/FileOperationSheet.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a path or message
// containing angle brackets could be rendered as rich text.
QLabel* textLabel(const QString& text, QWidget* parent, bool selectable = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    return label;
}

} // namespace

VerifiedArchiveView::VerifiedArchiveView(QWidget* parent, VerifiedArchiveController* controller)
    : QDialog(parent),
      controller_(controller ? controller : new VerifiedArchiveController(this)),
      chooser_(&VerifiedArchiveView::choose),
      revealer_(&DesktopActions::revealInFileManager)
{
    // Takes ownership of a controller passed in by the caller, so it is deleted with the dialog;
    // the caller must not delete it afterwards. One created here already has this parent.
    controller_->setParent(this);
    setWindowTitle(QStringLiteral("Copy to Another Volume"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(620, 520);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(18);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Copy to Another Volume"), this);
    title->setFont(Fonts::system(17, QFont::Bold));
    doneButton_ = new QPushButton(QStringLiteral("Done"), this);
    doneButton_->setObjectName(QStringLiteral("doneButton"));
    doneButton_->setAutoDefault(false);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(doneButton_);
    root->addLayout(header);

    // The window size is fixed, so long paths and messages grow inside this scroll area and the
    // header and footer stay in view. With the vertical bar always shown, the text does not rewrap
    // when the content becomes taller than the area.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(18);

    auto* lead = textLabel(QStringLiteral("Keep a verified copy before you consider cleanup."), content);
    lead->setFont(Fonts::qvHeadline());
    rows->addWidget(lead);
    auto* explanation = textLabel(
        QStringLiteral("Copies regular files and folders. File contents and extended attributes are verified; symbolic "
                       "links and special files are refused. This is not a complete backup of all permissions, "
                       "metadata or application state. Originals are never removed."),
        content);
    // Labels in this list get their colour from applyTheme(). Add them before the constructor
    // calls it, or they stay uncoloured until the next environment event.
    secondaryLabels_ << explanation;
    rows->addWidget(explanation);

    chooseSourceButton_ = new QPushButton(QStringLiteral("Choose source…"), content);
    chooseSourceButton_->setObjectName(QStringLiteral("chooseSourceButton"));
    rows->addWidget(chooseSourceButton_, 0, Qt::AlignLeft);
    sourceLabel_ = textLabel(QString(), content, true);
    sourceLabel_->setObjectName(QStringLiteral("sourceLabel"));
    sourceLabel_->setFont(Fonts::qvCaption());
    rows->addWidget(sourceLabel_);

    chooseDestinationButton_ = new QPushButton(QStringLiteral("Choose destination folder…"), content);
    chooseDestinationButton_->setObjectName(QStringLiteral("chooseDestinationButton"));
    rows->addWidget(chooseDestinationButton_, 0, Qt::AlignLeft);
    destinationLabel_ = textLabel(QString(), content, true);
    destinationLabel_->setObjectName(QStringLiteral("destinationLabel"));
    destinationLabel_->setFont(Fonts::qvCaption());
    rows->addWidget(destinationLabel_);

    workingBlock_ = new QWidget(content);
    workingBlock_->setObjectName(QStringLiteral("workingBlock"));
    auto* working = new QVBoxLayout(workingBlock_);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(8);
    progress_ = new QProgressBar(workingBlock_);
    progress_->setRange(0, 0); // indeterminate
    progress_->setTextVisible(false);
    working->addWidget(new QLabel(QStringLiteral("Copying and verifying…"), workingBlock_));
    working->addWidget(progress_);
    auto* workingCaption = textLabel(QStringLiteral("Cancellation takes effect after the current copy operation. "
                                                    "Retry with the same source and destination to reuse verified "
                                                    "completed files."),
                                     workingBlock_);
    workingCaption->setFont(Fonts::qvCaption());
    working->addWidget(workingCaption);
    rows->addWidget(workingBlock_);

    messageLabel_ = textLabel(QString(), content, true);
    messageLabel_->setObjectName(QStringLiteral("messageLabel"));
    secondaryLabels_ << messageLabel_;
    rows->addWidget(messageLabel_);

    resultBlock_ = new QWidget(content);
    resultBlock_->setObjectName(QStringLiteral("resultBlock"));
    auto* resultRows = new QVBoxLayout(resultBlock_);
    resultRows->setContentsMargins(0, 0, 0, 0);
    resultRows->setSpacing(18);
    resultLabel_ = textLabel(QString(), resultBlock_);
    resultLabel_->setObjectName(QStringLiteral("resultLabel"));
    resultLabel_->setFont(Fonts::qvHeadline());
    resultRows->addWidget(resultLabel_);
    revealButton_ = new QPushButton(QStringLiteral("Reveal verified copy"), resultBlock_);
    revealButton_->setObjectName(QStringLiteral("revealButton"));
    resultRows->addWidget(revealButton_, 0, Qt::AlignLeft);
    auto* resultCaption = textLabel(QStringLiteral("Review the copy in your apps and preserve any metadata you need "
                                                   "before independently considering source cleanup."),
                                    resultBlock_);
    resultCaption->setFont(Fonts::qvCaption());
    resultRows->addWidget(resultCaption);
    rows->addWidget(resultBlock_);
    rows->addStretch(1);

    scroll->setWidget(content);
    root->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout();
    cancelButton_ = new QPushButton(QStringLiteral("Cancel after current file"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setAutoDefault(false);
    copyButton_ = new QVPrimaryButton(QStringLiteral("Copy and verify"), false, this);
    copyButton_->setObjectName(QStringLiteral("copyButton"));
    footer->addWidget(cancelButton_);
    footer->addStretch(1);
    footer->addWidget(copyButton_);
    root->addLayout(footer);

    // Push buttons in a dialog are auto-default unless told otherwise, so pressing Enter could
    // open a chooser the user did not ask for.
    for (QPushButton* button : {chooseSourceButton_, chooseDestinationButton_, revealButton_}) {
        button->setAutoDefault(false);
    }

    // Goes through the overridden reject(), so "Done" obeys the same check for a running copy as
    // Escape.
    connect(doneButton_, &QPushButton::clicked, this, &VerifiedArchiveView::reject);
    // The panel's answer is passed on as it is, including the empty one after a cancelled panel;
    // the controller decides what that means. The flag is false because a source may be a file or
    // a folder.
    connect(chooseSourceButton_, &QPushButton::clicked, this,
            [this] { controller_->chooseSource(chooser_(this, false)); });
    connect(chooseDestinationButton_, &QPushButton::clicked, this,
            [this] { controller_->chooseDestination(chooser_(this, true)); });
    connect(copyButton_, &QPushButton::clicked, controller_, &VerifiedArchiveController::start);
    connect(cancelButton_, &QPushButton::clicked, controller_, &VerifiedArchiveController::cancel);
    connect(revealButton_, &QPushButton::clicked, this, [this] {
        // Guards the dereference below, since a result is optional.
        if (controller_->result()) {
            revealer_(controller_->result()->destination);
        }
    });
    connect(controller_, &VerifiedArchiveController::changed, this, &VerifiedArchiveView::refresh);

    applyTheme();
    // The controller may have been handed in with state of its own, so the first drawing does not
    // wait for a changed signal.
    refresh();
}

// The delegated constructor has finished by the time the body runs, so controller_ is set here
// even if the argument was null.
VerifiedArchiveView::VerifiedArchiveView(AppState& app, QWidget* parent, VerifiedArchiveController* controller)
    : VerifiedArchiveView(parent, controller)
{
    FileOperationSheet::tie(this, *controller_, app, ShellSheet::archive);
}

// Derives every enabled and visible state from the controller on each call and keeps nothing
// between calls, so it can run at any time and in any order with the button handlers.
void VerifiedArchiveView::refresh()
{
    const VerifiedArchiveController& c = *controller_;
    const bool working = c.working();
    doneButton_->setEnabled(!working);
    chooseSourceButton_->setEnabled(!working);
    chooseDestinationButton_->setEnabled(!working);
    copyButton_->setEnabled(c.canStart());
    cancelButton_->setVisible(working);
    // After a cancel request the button stays visible but disabled, because the copy goes on until
    // its current operation ends.
    cancelButton_->setEnabled(working && !c.cancelRequested());
    // A chosen path on one line, copied as its exact bytes.
    const auto showPath = [](QLabel* label, const std::optional<QString>& path, const QString& none) {
        label->setText(path ? PlainText::name(*path) : none);
        // Also called without a path, with an empty string, so a label that returns to its
        // placeholder is not left with the earlier path.
        copiesPathExactly(label, path.value_or(QString()));
    };
    showPath(sourceLabel_, c.source(), QStringLiteral("No source selected"));
    showPath(destinationLabel_, c.destination(), QStringLiteral("Choose a different mounted volume"));
    workingBlock_->setVisible(working);
    messageLabel_->setVisible(c.message().has_value());
    messageLabel_->setText(PlainText::name(c.message().value_or(QString())));
    resultBlock_->setVisible(c.result().has_value());
    resultLabel_->setText(c.resultText());
}

// Looks the theme up on each call instead of storing it, so a repeated call is enough to follow a
// theme change.
void VerifiedArchiveView::applyTheme()
{
    const Theme theme = ThemeEnvironment::theme(this);
    for (QLabel* label : secondaryLabels_) {
        setTextColor(label, theme.muted);
    }
}

void VerifiedArchiveView::reject()
{
    // A running copy keeps the sheet open: it is an active file operation.
    if (controller_->working()) {
        return;
    }
    QDialog::reject();
}

// The window's close button arrives here as an event. It has to be ignored explicitly, because a
// close event that stays accepted closes the window.
void VerifiedArchiveView::closeEvent(QCloseEvent* event)
{
    if (controller_->working()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool VerifiedArchiveView::event(QEvent* event)
{
    // The base class handles the event first and its answer is returned unchanged: the theme
    // update only observes environment events and does not consume them.
    const bool handled = QDialog::event(event);
    if (ThemeEnvironment::isEnvironmentEvent(event)) {
        applyTheme();
    }
    return handled;
}

// Blocks in the panel's own event loop until it closes. Returns nothing if the user cancels or the
// panel does not yield exactly one path.
std::optional<QString> VerifiedArchiveView::choose(QWidget* parent, bool folderOnly)
{
    const ChooserFolders::Kind kind =
        folderOnly ? ChooserFolders::Kind::copyDestination : ChooserFolders::Kind::copySource;
    QFileDialog panel(parent, QString(), ChooserFolders::start(kind));
    // Qt's own panel: the platform ones cannot offer files and folders at once.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    // Keeps a picked link as the link itself; resolved, it would come back as its target and
    // nobody could tell that a link was chosen.
    panel.setOption(QFileDialog::DontResolveSymlinks, true);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (folderOnly) {
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        panel.setFileMode(QFileDialog::ExistingFile);
    }
    // highlighted follows the current item in the panel. chosenFolder is filled only when "Choose"
    // takes a folder, and after exec() it tells that case from a normal selection.
    QString highlighted;
    QString chosenFolder;
    connect(&panel, &QFileDialog::currentChanged, &panel, [&](const QString& path) { highlighted = path; });
    if (!folderOnly) {
        // "Choose" on a highlighted folder picks the folder instead of opening it.
        if (auto* box = panel.findChild<QDialogButtonBox*>()) {
            // Removes the panel's own reaction to its button box, which would open the highlighted
            // folder. This must come before the connect below: the new connection also has the
            // panel as receiver and would be removed with the rest.
            QObject::disconnect(box, &QDialogButtonBox::accepted, &panel, nullptr);
            connect(box, &QDialogButtonBox::accepted, &panel, [&] {
                // isDir() follows links, so a link to a folder would pass without the isSymLink()
                // test. Such a link, a file or an empty highlight takes the panel's normal
                // accept().
                if (!highlighted.isEmpty() && QFileInfo(highlighted).isDir()
                    && !QFileInfo(highlighted).isSymLink()) {
                    chosenFolder = highlighted;
                    // Closes the panel directly, since accept() in ExistingFile mode would enter
                    // the folder. The cast is needed because QFileDialog makes done() and accept()
                    // protected while QDialog has them public; the virtual call still reaches
                    // QFileDialog.
                    static_cast<QDialog&>(panel).done(QDialog::Accepted);
                } else {
                    static_cast<QDialog&>(panel).accept();
                }
            });
        }
    }
    if (panel.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Checked before selectedFiles(), because this route bypassed the panel's accept(). Picking
    // /data/photos returns that path and remembers /data.
    if (!chosenFolder.isEmpty()) {
        // A folder picked as what to copy: the next panel opens beside it.
        ChooserFolders::remember(kind, QFileInfo(chosenFolder).absolutePath());
        return chosenFolder;
    }
    const QStringList selected = panel.selectedFiles();
    // Both file modes select a single item, so another count means there is no usable choice; the
    // test also keeps front() off an empty list.
    if (selected.size() != 1) {
        return std::nullopt;
    }
    // Here the selected path itself is remembered, not its parent: a file when choosing a source,
    // the folder when choosing a destination.
    ChooserFolders::remember(kind, selected.front());
    return selected.front();
}

} // namespace qv
