/*
 * Finds a guided action's tool among its trusted paths, runs it and turns the outcome into output,
 * a receipt or an error. The namespace's run() passes on to preview() or execute(); both choose
 * the file with resolve() and hand it to a runner, which is defaultRun() unless the caller
 * supplies another. A time-out surfaces as an exception from defaultRun(), while a non-zero exit
 * is ordinary output that only execute() turns into an error. The calls keep no state between
 * them.
 */
#include "core/managed/GuidedActionService.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/CommandRunner.hpp"

#include <QFile>
#include <QProcessEnvironment>
#include <QTextBoundaryFinder>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// trimmed() only decides whether a stream counts; the text itself is added untrimmed, so "a\n" and
// "b" give "a\n\nb", with the stream's own line end kept.
QString GuidedActionCommandOutput::combinedOutput() const
{
    QStringList taken;
    for (const QString& text : {stdoutText, stderrText}) {
        if (!text.trimmed().isEmpty()) {
            taken << text;
        }
    }
    return taken.join('\n');
}

// The id goes out in upper case without braces and the date in UTC with milliseconds; fromJson()
// must keep reading these same formats.
QJsonObject GuidedActionReceipt::toJson() const
{
    return QJsonObject{{"id", id.toString(QUuid::WithoutBraces).toUpper()},
                       {"actionID", actionID},
                       {"title", title},
                       {"owner", owner},
                       {"command", command},
                       {"date", date.toUTC().toString(Qt::ISODateWithMs)},
                       {"exitCode", exitCode},
                       {"outputExcerpt", outputExcerpt}};
}

// Nothing is rejected here: a missing exit code reads as 0, a missing string as empty, and a bad
// id or date as a null or invalid value. The values are positional, so they must follow the field
// order of the struct.
GuidedActionReceipt GuidedActionReceipt::fromJson(const QJsonObject& o)
{
    return GuidedActionReceipt{QUuid::fromString(o.value("id").toString()),
                               o.value("actionID").toString(),
                               o.value("title").toString(),
                               o.value("owner").toString(),
                               o.value("command").toString(),
                               QDateTime::fromString(o.value("date").toString(), Qt::ISODateWithMs),
                               o.value("exitCode").toInt(),
                               o.value("outputExcerpt").toString()};
}

// what_ is made from text_ because the parameter has already been moved from. It relies on text_
// being declared before what_, and storing the bytes keeps the pointer from what() valid as long
// as the error lives.
GuidedActionError::GuidedActionError(Kind kind, QString text, QStringList searched)
    : kind_(kind), text_(std::move(text)), searched_(std::move(searched)), what_(text_.toUtf8())
{
}

GuidedActionError GuidedActionError::binaryNotFound(const QString& tool, const QStringList& searched)
{
    return {Kind::binaryNotFound, tool + " was not found in standard trusted system locations.", searched};
}

GuidedActionError GuidedActionError::invalidArgument(const QString& text)
{
    return {Kind::invalidArgument, "Invalid guided action parameter: " + text};
}

// The fraction is cut off, not rounded: 2.9 is shown as 2 seconds.
GuidedActionError GuidedActionError::timedOut(double seconds)
{
    return {Kind::timedOut,
            "The command timed out after " + QString::number(qint64(seconds)) + " seconds and was terminated."};
}

// Status 1 gives "Command exited with status 1." without an excerpt, and "Command exited with
// status 1: ..." with one.
GuidedActionError GuidedActionError::executionFailed(int status, const QString& excerpt)
{
    const QString head = "Command exited with status " + QString::number(status);
    return {Kind::executionFailed, excerpt.isEmpty() ? head + '.' : head + ": " + excerpt};
}

GuidedActionError GuidedActionError::cancelled()
{
    return {Kind::cancelled, QStringLiteral("The guided action was cancelled.")};
}

namespace GuidedActionService {

namespace {

// The order of trustedPaths is the priority, since the first accepted path wins. An empty list
// throws just like a list with no match, and the error carries the paths tried.
QString resolve(const GuidedActionSpec& spec, const IsExecutable& isExecutable)
{
    // The conditional makes a temporary function object; binding it to a const reference keeps it
    // alive for the loop.
    const IsExecutable& test = isExecutable ? isExecutable : IsExecutable(defaultIsExecutable);
    for (const QString& path : spec.trustedPaths) {
        if (test(path)) {
            return path;
        }
    }
    throw GuidedActionError::binaryNotFound(spec.binaryName, spec.trustedPaths);
}

// The first `count` user-perceived characters.
QString leadingCharacters(const QString& text, int count)
{
    // Grapheme boundaries keep an accent or a joined emoji whole, where a plain left(count) could
    // cut through the middle of one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() >= 0) {
        ++seen;
    }
    // With "abc" and a count of 2 the finder stops at position 2 and "ab" is returned; with a
    // count of 5 it runs out after 3 and the whole text comes back.
    return seen < count || finder.position() < 0 ? text : text.left(finder.position());
}

} // namespace

// A relative path is refused because it would depend on the working directory. The regular-file
// test is needed as well as access(), which also succeeds for directories that may be searched.
bool defaultIsExecutable(const QString& path)
{
    const QByteArray native = FileNameCodec::encode(path);
    struct stat st{};
    return path.startsWith('/') && ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

// The removal comes before the overrides, so an action that sets DOCKER_HOST itself still gets its
// value through; an override replaces an inherited variable of the same name.
QMap<QString, QString> cleanedEnvironment(const QMap<QString, QString>& overrides)
{
    QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DOCKER_CONTEXT", "DOCKER_HOST", "DOCKER_TLS_VERIFY", "DOCKER_CERT_PATH"}) {
        system.remove(QString::fromLatin1(name));
    }
    QMap<QString, QString> out;
    for (const QString& key : system.keys()) {
        out.insert(key, system.value(key));
    }
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

GuidedActionCommandOutput defaultRun(const QString& executable, const QStringList& arguments,
                                     const QMap<QString, QString>& overrides, double timeout, std::stop_token stop)
{
    CommandRunner::Options options;
    options.timeout = timeout;
    options.environment = cleanedEnvironment(overrides);
    options.errorLimit = outputCap;
    options.combinedLimit = outputCap;
    // A clean-up tool may be mid-write: its whole group is asked to stop
    // before it is killed, and a helper it left behind holding a pipe does not
    // hold up the result.
    options.ownProcessGroup = true;
    options.killGrace = 3;
    options.reportTimeout = true;
    options.drainAfterExit = 0.5;
    QByteArray out;
    // A steady clock keeps the duration right when the system time is changed during the run.
    const auto started = std::chrono::steady_clock::now();
    const CommandRunner::Exit exit = CommandRunner::run(executable, arguments, options,
                                                        [&](QByteArrayView chunk) {
                                                            out.append(chunk);
                                                            return true;
                                                        },
                                                        stop);
    // On a time-out the output collected so far is dropped; the caller gets only the error.
    if (exit.timedOut) {
        throw GuidedActionError::timedOut(timeout);
    }
    // A tool ended by SIGTERM (15) reports 143, as a shell would, so a killed tool counts as
    // non-zero in execute().
    return GuidedActionCommandOutput{executable,
                                     arguments,
                                     exit.signalled ? 128 + exit.signal : exit.code,
                                     QString::fromUtf8(out),
                                     QString::fromUtf8(exit.errors),
                                     exit.truncated,
                                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()};
}

// The check for dry-run arguments comes before resolve(), so an action without a preview returns
// nullopt even when its tool is not installed.
std::optional<GuidedActionCommandOutput> preview(const GuidedActionSpec& spec, std::stop_token stop,
                                                 const IsExecutable& isExecutable, const Runner& runner)
{
    if (!spec.dryRunArguments) {
        return std::nullopt;
    }
    const QString executable = resolve(spec, isExecutable);
    const Runner& run = runner ? runner : Runner(defaultRun);
    // An action limit of 120 s becomes 30 s here, and one of 10 s stays 10 s.
    return run(executable, *spec.dryRunArguments, spec.environmentOverrides,
               std::min(previewTimeCap, spec.timeoutSeconds), stop);
}

// The receipt exists only for the caller of a successful run: a non-zero exit throws, and the
// output survives only as the excerpt in the error text.
std::pair<GuidedActionCommandOutput, GuidedActionReceipt> execute(const GuidedActionSpec& spec, std::stop_token stop,
                                                                  const IsExecutable& isExecutable,
                                                                  const Runner& runner)
{
    const QString executable = resolve(spec, isExecutable);
    const Runner& run = runner ? runner : Runner(defaultRun);
    GuidedActionCommandOutput output =
        run(executable, spec.executeArguments, spec.environmentOverrides, spec.timeoutSeconds, stop);
    const QString excerpt = leadingCharacters(output.combinedOutput(), 1024);
    GuidedActionReceipt receipt{QUuid::createUuid(), spec.id,          spec.title,   spec.owner,
                                spec.commandLine(),  QDateTime::currentDateTimeUtc(), output.exitCode, excerpt};
    if (output.exitCode != 0) {
        throw GuidedActionError::executionFailed(output.exitCode, excerpt);
    }
    return {std::move(output), std::move(receipt)};
}

// The parameter hides the function execute(), hence the qualified call. An action without a
// preview gives neither output nor error, and only the flag tells that apart from a cancelled run.
// The std::exception handler must stay behind the GuidedActionError one, which it would otherwise
// catch first.
GuidedActionRun run(const GuidedActionSpec& spec, bool execute, std::stop_token stop)
{
    try {
        return {execute ? std::optional(GuidedActionService::execute(spec, stop).first) : preview(spec, stop),
                std::nullopt};
    } catch (const CancellationError&) {
        return {std::nullopt, std::nullopt, true};
    } catch (const GuidedActionError& e) {
        return {std::nullopt, e.description()};
    } catch (const std::exception& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

} // namespace GuidedActionService

} // namespace qv
