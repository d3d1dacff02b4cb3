#include "ui/managed/GuidedActionSheet.hpp"

#include "core/state/AppState.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/DestructiveConfirmation.hpp"
#include "ui/theme/QVButton.hpp"
#include "ui/theme/Theme.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

GuidedActionSheet::GuidedActionSheet(AppState& state, GuidedActionSpec spec, QWidget* parent)
    : QDialog(parent), state_(state), spec_(std::move(spec))
{
    // A title or summary may name a package or an app: drawn on one line.
    setWindowTitle(PlainText::name(spec_.title));
    // At least 540 × 320, and as large as the content needs (fitContent).
    resize(620, 500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(PlainText::name(spec_.title), Fonts::system(15, QFont::Bold), std::nullopt, this, false));
    titles->addWidget(plainLabel("Managed by " + spec_.owner, Fonts::qvCaption(),
                                 palette().color(QPalette::PlaceholderText), this, false));
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(plainLabel(PlainText::name(spec_.summary), Fonts::qvBody(), std::nullopt, this));

    auto* commandBox = new QGroupBox(QStringLiteral("Command"), this);
    auto* commandLayout = new QVBoxLayout(commandBox);
    // A path in the command, or in an error, wider than the sheet breaks
    // anywhere rather than running past the sheet's edge.
    commandLayout->addWidget(new WrapAnywhereText(PlainText::name(spec_.commandLine()), Fonts::monospaced(11), {}, commandBox));
    column->addWidget(commandBox);

    errorLabel_ = new WrapAnywhereText(QString(), Fonts::qvCaption(), errorColor, this);
    // Scrolls only when the screen has no room for all of its lines
    // (fitContent sets its height).
    errorArea_ = new QScrollArea(this);
    errorArea_->setFrameShape(QFrame::NoFrame);
    errorArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    errorArea_->setWidgetResizable(true);
    errorArea_->setWidget(errorLabel_);
    errorArea_->viewport()->setAutoFillBackground(false);
    errorLabel_->setAutoFillBackground(false);
    column->addWidget(errorArea_);

    outputBox_ = new QGroupBox(this);
    auto* outputLayout = new QVBoxLayout(outputBox_);
    output_ = new QPlainTextEdit(outputBox_);
    output_->setReadOnly(true);
    output_->setFont(Fonts::monospaced(11));
    output_->setMinimumHeight(120);
    output_->setMaximumHeight(220);
    output_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outputLayout->addWidget(output_);
    column->addWidget(outputBox_);
    column->addStretch(1);

    auto* actions = new QHBoxLayout;
    if (const auto dryRun = spec_.displayDryRunCommand()) {
        previewButton_ = new QPushButton(this);
        previewButton_->setAutoDefault(false);
        connect(previewButton_, &QPushButton::clicked, this, &GuidedActionSheet::runPreview);
        actions->addWidget(previewButton_);
    }
    actions->addStretch(1);
    mainButton_ = new QVButton(QVButton::Kind::primary,
                               spec_.isDestructive ? QStringLiteral("Confirm & Execute") : QStringLiteral("Run Guided Action"),
                               false, this);
    mainButton_->setAutoDefault(false);
    connect(mainButton_, &QPushButton::clicked, this, &GuidedActionSheet::runExecute);
    actions->addWidget(mainButton_);
    column->addLayout(actions);
    refresh();
}

// A closed sheet leaves a running tool alone: stopping an uninstall halfway
// could leave it worse than either end. The result is dropped with the sheet.
GuidedActionSheet::~GuidedActionSheet() = default;

void GuidedActionSheet::runPreview()
{
    start(false);
}

void GuidedActionSheet::requireConfirmation(Confirmation confirmation, Ask ask)
{
    confirmation_ = std::move(confirmation);
    ask_ = ask ? std::move(ask) : [](QWidget* host, const Confirmation& c) {
        return DestructiveConfirmation::ask({c.question, c.question, c.detail, c.acceptLabel}, host);
    };
}

void GuidedActionSheet::runExecute()
{
    if (loading_ || (confirmation_ && !ask_(this, *confirmation_))) {
        return;
    }
    start(true);
}

void GuidedActionSheet::start(bool execution)
{
    if (loading_) {
        return;
    }
    loading_ = true;
    error_.reset();
    refresh();
    // On the model's pool, not one of the sheet's own: a closed sheet neither
    // waits for the tool nor ends it; the result goes with the sheet.
    state_.runGuidedAction(spec_, execution, this, [this, execution](GuidedActionRun run) {
        if (run.cancelled) {
            // nothing to show
        } else if (run.error) {
            error_ = run.error;
        } else if (execution) {
            execution_ = run.output;
        } else {
            preview_ = run.output;
        }
        loading_ = false;
        refresh();
        emit runFinished();
    });
}

void GuidedActionSheet::refresh()
{
    errorArea_->setVisible(error_.has_value());
    errorLabel_->setPlainText(error_.value_or(QString()));
    const std::optional<GuidedActionCommandOutput>& shown = execution_ ? execution_ : preview_;
    outputBox_->setVisible(shown.has_value());
    if (shown) {
        outputBox_->setTitle(execution_ ? "Execution Output (exit " + QString::number(execution_->exitCode) + ")"
                                        : QStringLiteral("Dry-Run Preview"));
        const QString text = shown->combinedOutput();
        output_->setPlainText(text.isEmpty() ? QStringLiteral("(No output)") : text);
    }
    if (previewButton_) {
        previewButton_->setText(loading_ ? QStringLiteral("Running…")
                                         : "Preview (" + spec_.displayDryRunCommand().value_or(QString()) + ")");
        previewButton_->setEnabled(!loading_);
    }
    mainButton_->setEnabled(!loading_);
    fitContent();
}

void GuidedActionSheet::showEvent(QShowEvent* event)
{
    fitContent();
    QDialog::showEvent(event);
}

void GuidedActionSheet::fitContent()
{
    QLayout* column = layout();
    const QWidget* host = parentWidget() ? parentWidget()->window() : this;
    const QScreen* screen = host->screen();
    if (!column || !screen) {
        return;
    }
    // The screen's free area less the window manager's title bar.
    const QSize room = screen->availableGeometry().size() -
                       QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    const int width = std::clamp(this->width(), kMinimumSize.width(), std::max(room.width(), kMinimumSize.width()));
    const QMargins margins = column->contentsMargins();

    // The error with all of its lines; fewer, scrolling, when the rest (the
    // output at least its 120 high) would not fit on the screen beside it.
    if (error_) {
        const int lines = errorLabel_->heightForWidth(width - margins.left() - margins.right());
        errorArea_->setFixedHeight(lines);
        const int over = column->totalMinimumHeightForWidth(width) - room.height();
        if (over > 0) {
            const int fewest = 3 * errorLabel_->fontMetrics().lineSpacing();
            errorArea_->setFixedHeight(std::max(lines - over, std::min(lines, fewest)));
        }
    }
    const int least = std::max(column->totalMinimumHeightForWidth(width), kMinimumSize.height());
    setMinimumSize(kMinimumSize.width(), std::min(least, room.height()));
    // Grows with what it shows, up to the screen; never shrinks by itself.
    const int wanted = std::min(std::max(column->totalHeightForWidth(width), least), room.height());
    resize(width, std::max(height(), wanted));
}

} // namespace qv
