/*
 * Feeds the container storage sheet made-up engine readings and checks what it shows, without a
 * container engine installed. The view takes a loader function, runs it away from the GUI thread
 * and emits loaded() once the reading is in; the first test holds that loader back to see the
 * loading state. The other two tests need no window and call static functions directly, for the
 * reference texts and for saving the report.
 */
#include "support/TestSupport.hpp"
#include "ui/managed/ContainerStorageView.hpp"
#include "ui/managed/EngineDetails.hpp"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qv;

namespace {

// Both engines carry the same container and a volume called "data", which is what makes the view
// show its group of shared names. "spare" exists in one engine and no container mounts it.
QList<EngineObservation> sample()
{
    EngineObservation desktop;
    desktop.runtime = ContainerRuntime::desktop;
    desktop.observed = QDateTime::currentDateTime();
    ContainerRecord web{QString(64, 'a'), "<b>web</b>", "exited", "shop", std::nullopt,
                        QList<ContainerMount>{{"volume", QString("data"), std::nullopt, "/d"}}};
    desktop.containers = QList<ContainerRecord>{web};
    desktop.volumes = QStringList{"data", "spare"};
    desktop.images = QList<ContainerImage>{};
    desktop.usage = QList<ContainerUsage>{{"Images", "1GB", "0B"}};
    desktop.hostBytes = 4096;
    EngineObservation orb;
    orb.runtime = ContainerRuntime::orb;
    orb.observed = desktop.observed;
    orb.containers = QList<ContainerRecord>{web};
    orb.volumes = QStringList{"data"};
    return {desktop, orb};
}

// Titles come in the order of the widget tree, so comparing the list also checks the order of the
// groups.
QStringList groupTitles(const QWidget* root)
{
    QStringList out;
    for (const QGroupBox* box : root->findChildren<QGroupBox*>()) {
        out << box->title();
    }
    return out;
}

} // namespace

TEST(ContainerStorageViewTest, OpensLoadingThenShowsEachEngineAndSharedNames)
{
    // Atomic because the loader's thread polls it while the test sets it. Until then the view
    // cannot leave its loading state, so the checks before the release do not race with the
    // reading.
    std::atomic<bool> release{false};
    ContainerStorageView view(nullptr, [&](std::stop_token) {
        while (!release) {
            QThread::msleep(5);
        }
        return sample();
    });
    view.show();
    QSignalSpy loaded(&view, &ContainerStorageView::loaded);
    EXPECT_TRUE(view.isLoading());
    QPushButton* refresh = nullptr;
    for (QPushButton* b : view.findChildren<QPushButton*>()) {
        if (b->text() == "Refresh") {
            refresh = b;
        }
    }
    ASSERT_TRUE(refresh);
    EXPECT_FALSE(refresh->isEnabled());
    release = true;
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(groupTitles(&view), (QStringList{"Names found in multiple engines", "Docker Desktop", "OrbStack"}));
    bool plain = false;
    for (const QLabel* l : view.findChildren<QLabel*>()) {
        // The container's name contains tags. The label has to show them as typed, so both its
        // text and its plain text format are checked.
        plain |= l->text().startsWith("<b>web</b>") && l->textFormat() == Qt::PlainText;
    }
    EXPECT_TRUE(plain);
}

TEST(ContainerStorageViewTest, ReferencesTexts)
{
    QMap<QString, QList<ContainerRecord>> users;
    ContainerRecord a;
    a.name = "a";
    a.state = "running";
    ContainerRecord b;
    b.name = "b";
    b.state = "exited";
    // Three cases follow: "v" has two users, "w" is absent from a known map, and a missing map
    // means the users could not be determined, which must not read as unused.
    users["v"] = {a, b};
    EXPECT_EQ(EngineDetails::references("v", users), "a (running), b (exited)");
    EXPECT_EQ(EngineDetails::references("w", users), "No reference observed during inspection");
    EXPECT_EQ(EngineDetails::references("v", std::nullopt), "References unknown");
    EXPECT_EQ(boundedText(QString(1000, 'x')).size(), 301);
}

TEST(ContainerStorageViewTest, TheReportIsSavedPrivatelyAndNeverReplacedUnasked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Quorvane-storage-review.txt");
    QString error;
    ASSERT_TRUE(ContainerStorageView::saveReport(path, "first", false, &error));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The third argument permits replacing. "second" is refused because the file exists, "third"
    // is allowed, and the content read back confirms which one was written.
    EXPECT_FALSE(ContainerStorageView::saveReport(path, "second", false, &error));
    EXPECT_TRUE(ContainerStorageView::saveReport(path, "third", true, &error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "third");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}
