#include "ui/developer/RepositoryEvidenceView.hpp"

#include "core/developer/RepositoryEvidence.hpp"
#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/Theme.hpp"

#include <QHBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace qv {

RepositoryEvidenceView::RepositoryEvidenceView(QStringList folders, QWidget* parent)
    : QWidget(parent), folders_(std::move(folders))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QFont title = Fonts::system(12, QFont::Bold);
    column->addWidget(new ThemedLabel(QStringLiteral("Current dependency evidence"), title, &Theme::ink, this));

    progress_ = new QWidget(this);
    auto* row = new QHBoxLayout(progress_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new BusyIndicator(14, progress_));
    row->addWidget(new ThemedLabel(QStringLiteral("Checking nearby manifests…"), Fonts::qvCaption(), &Theme::ink,
                                   progress_));
    row->addStretch(1);
    column->addWidget(progress_);

    emptyText_ = new ThemedLabel(QStringLiteral("No dependency folders are available to check."), Fonts::qvCaption(),
                                 &Theme::ink, this);
    column->addWidget(emptyText_);

    lines_ = new QVBoxLayout;
    lines_->setSpacing(6);
    column->addLayout(lines_);

    column->addWidget(wrappingLabel(
        QStringLiteral("A manifest or lockfile does not prove reproducibility. Review local edits and offline "
                       "dependencies; repository metadata dates do not establish whether a project is active."),
        Fonts::qvCaption(), &Theme::muted, this));
    start();
}

void RepositoryEvidenceView::setFolders(QStringList folders)
{
    folders_ = std::move(folders);
    start();
}

void RepositoryEvidenceView::start()
{
    const quint64 run = ++run_;
    checking_ = true;
    observations_.clear();
    discardLayoutItems(lines_);
    progress_->show();
    emptyText_->hide();
    QPointer<RepositoryEvidenceView> self(this);
    const QStringList folders = folders_;
    QThreadPool::globalInstance()->start([self, run, folders] {
        QStringList lines = RepositoryEvidence::observe(folders);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, run, lines = std::move(lines)]() mutable {
                if (self) {
                    self->apply(run, std::move(lines));
                }
            },
            Qt::QueuedConnection);
    });
}

void RepositoryEvidenceView::apply(quint64 run, QStringList lines)
{
    if (run != run_) {
        return;
    }
    checking_ = false;
    observations_ = std::move(lines);
    progress_->hide();
    emptyText_->setVisible(observations_.isEmpty());
    for (const QString& line : observations_) {
        auto* label = wrappingLabel(line, Fonts::qvCaption(), &Theme::ink, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines_->addWidget(label);
    }
    emit finished();
}

} // namespace qv
