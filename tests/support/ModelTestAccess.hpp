#pragma once
// Tests set a state up on the model's parts directly where no operation
// reaches it on cue (a scan in flight, its progress, a storage error, a
// focus deep in a tree). Views only read the parts.
//
//   qvtest::writable(model).session().setIsScanning(true);

#include "core/state/AppState.hpp"
#include "support/TestSupport.hpp"

namespace qv {

struct ModelTestAccess {
    AppState& model;

    ShellState& shell() const { return *model.shell_; }
    NavigationState& navigation() const { return *model.navigation_; }
    ScanSession& session() const { return *model.session_; }
    ScanAnalyses& analyses() const { return *model.analyses_; }
    ApplicationsState& applications() const { return *model.applications_; }
};

} // namespace qv

namespace qvtest {

inline qv::ModelTestAccess writable(qv::AppState& model)
{
    return qv::ModelTestAccess{model};
}

// Lists the volumes through provider and waits until the model has applied them.
inline bool readVolumes(qv::AppState& model, const qv::AppState::VolumeProvider& provider)
{
    model.refreshVolumes(provider);
    return waitUntil([&model] { return !model.isReadingVolumes(); });
}

} // namespace qvtest
