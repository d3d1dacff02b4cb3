#pragma once
// The home screen's "What grew?" card. Its state is the application's
// HomeGrowth object (kept across the home screen's rebuilds); the card only
// draws it and forwards its three buttons. GUI thread only.

#include "ui/theme/QueuedCall.hpp"

#include <QWidget>

class QVBoxLayout;

namespace qv {

class AppState;
class HomeGrowth;

class HomeGrowthCard : public QWidget {
    Q_OBJECT
public:
    HomeGrowthCard(AppState& state, HomeGrowth& growth, QWidget* parent = nullptr);

    // The growth state of the application, made on first use and kept as a
    // child of the model; it follows the current scan from then on.
    static HomeGrowth& growthOf(AppState& state);

private:
    void rebuild();

    AppState& state_;
    HomeGrowth& growth_;
    QWidget* body_ = nullptr;
    QVBoxLayout* layout_;
    QueuedCall rebuildLater_{this, [this] { rebuild(); }};
};

} // namespace qv
