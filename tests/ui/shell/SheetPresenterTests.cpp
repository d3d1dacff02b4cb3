// A sheet the model asks for is shown, however the steps of an earlier one
// ended: asked for again while that sheet's close steps ran, or while a
// sheet closed as it opened, it comes back once those steps are over.

#include "ui/shell/SheetPresenter.hpp"

#include "support/TestSupport.hpp"

#include <QDialog>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using qvtest::waitUntil;

namespace sheetpresenter {

// A sheet that closes the moment it is shown, as one whose content is gone.
class ClosingAtOnce : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        reject();
    }
};

struct Case {
    const char* name;
    bool firstClosesAtOnce; // else the person closes it
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void ASheetAskedForAgainDuringTheCloseStepsComesBack(const Case& c)
{
    QWidget host;
    host.show();
    bool asked = true;
    int made = 0;
    int askAgain = 1; // the close step asks once more
    SheetPresenter* presenter = nullptr;
    SheetPresenter sheets(
        &host, [&] { return asked; },
        [&](QWidget* parent) -> QDialog* {
            ++made;
            return made == 1 && c.firstClosesAtOnce ? new ClosingAtOnce(parent) : new QDialog(parent);
        },
        [&] {
            // The model's flag goes down, and the window looks again, as the root view does.
            asked = false;
            presenter->sync();
        },
        [&] {
            if (askAgain-- > 0) {
                asked = true;
                presenter->sync();
            }
        });
    presenter = &sheets;
    sheets.sync();
    if (!c.firstClosesAtOnce) {
        ASSERT_NE(sheets.sheet(), nullptr);
        sheets.sheet()->reject();
    }
    EXPECT_TRUE(waitUntil([&] { return sheets.sheet() && sheets.sheet()->isVisible(); }, 3000))
        << "asked for, yet no sheet";
    EXPECT_TRUE(asked);
    EXPECT_EQ(made, 2);
}

class SheetPresenterRoads : public ::testing::TestWithParam<Case> {};

} // namespace sheetpresenter

using sheetpresenter::SheetPresenterRoads;

TEST_P(SheetPresenterRoads, ASheetAskedForAgainDuringTheCloseStepsComesBack)
{
    sheetpresenter::ASheetAskedForAgainDuringTheCloseStepsComesBack(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetPresenterRoads,
                         ::testing::Values(sheetpresenter::Case{"closed by the person", false},
                                           sheetpresenter::Case{"closed as it opened", true}),
                         [](const ::testing::TestParamInfo<sheetpresenter::Case>& info) {
                             return std::string(info.param.firstClosesAtOnce ? "ClosedAsItOpened" : "ClosedByThePerson");
                         });
