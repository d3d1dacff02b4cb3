#pragma once
// One file of a verified copy: copying it and comparing it with its source.
// The engine's own steps (VerifiedArchive.cpp), not an interface of their own.
//
// Blocking, any thread; errors the caller must stop on are thrown as
// Failure, and cancellation as CancellationError.

#include "core/cleanup/VerifiedArchive.hpp"

#include <QString>

#include <stop_token>
#include <sys/types.h>

struct stat;

namespace qv::VerifiedArchive::detail {

[[noreturn]] inline void fail(Failure::Kind kind) { throw Failure(kind); }

// True when the file at path (the source side, opened without following a
// link) and the open copy are both regular files with the same size, SHA-256
// and fork attribute, and neither changed while they were read. A source
// that cannot be opened throws Failure(unsafe), a fork of 4 GiB or more
// tooLarge, a failed read verification.
bool equalFile(const QString& path, int copy, const Environment& env, const std::stop_token& stop);

// The data, permission bits, attributes and times of the source. The set-id
// bits are not carried: the copy's owner is whoever runs the copy. False on
// any failure (errno set).
bool copyFile(const Environment& env, int in, int out, const struct stat& source);

} // namespace qv::VerifiedArchive::detail
