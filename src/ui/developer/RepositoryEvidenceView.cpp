/*
 * Shows a fixed title and caution around a changing middle part: a busy row, an empty notice or
 * one line per observation. setFolders() clears the old lines and starts check_, whose finished
 * signal leads to apply(), which fills the lines and passes the signal on.
 */
#include "ui/developer/RepositoryEvidenceView.hpp"

#include "ui/theme/BusyIndicator.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/LayoutItems.hpp"
#include "ui/theme/Theme.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {

RepositoryEvidenceView::RepositoryEvidenceView(QStringList folders, QWidget* parent) : QWidget(parent)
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

    // Holds just the result lines, so they can be discarded without touching the labels around
    // them.
    lines_ = new QVBoxLayout;
    lines_->setSpacing(6);
    column->addLayout(lines_);

    column->addWidget(wrappingLabel(
        QStringLiteral("A manifest or lockfile does not prove reproducibility. Review local edits and offline "
                       "dependencies; repository metadata dates do not establish whether a project is active."),
        Fonts::qvCaption(), &Theme::muted, this));
    // Connected before the first run starts, so its result can't be missed. setFolders() comes
    // last because it uses the three widgets and layouts made above.
    connect(&check_, &RepositoryEvidenceCheck::finished, this, &RepositoryEvidenceView::apply);
    setFolders(std::move(folders));
}

void RepositoryEvidenceView::setFolders(QStringList folders)
{
    // apply() only appends, so lines of an earlier run would otherwise remain above the new ones.
    discardLayoutItems(lines_);
    progress_->show();
    emptyText_->hide();
    check_.setFolders(std::move(folders));
}

void RepositoryEvidenceView::apply()
{
    progress_->hide();
    // The notice depends on the observations, not on the folders passed in.
    emptyText_->setVisible(check_.observations().isEmpty());
    for (const QString& line : check_.observations()) {
        auto* label = wrappingLabel(line, Fonts::qvCaption(), &Theme::ink, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines_->addWidget(label);
    }
    emit finished();
}

} // namespace qv
