/*
 * Produces one MonitorSample per read() from the proc file system and the injected capacity
 * reader. The kernel's counters only grow in total, so the network, CPU and process rates come
 * from comparing them with the values kept from the read before; the first read after construction
 * or reset() therefore reports zero CPU and network use. mutex_ guards those kept values across
 * the whole of read(), and the helpers rely on it being held. A source that cannot be read yields
 * zeros or absent values, not an error.
 */
#include "core/monitor/MonitorReader.hpp"

namespace qv {

namespace Proc = ProcFileSystem;

MonitorReader::MonitorReader(Environment environment) : environment_(std::move(environment)) {}

// Forgets the earlier counters, so the next read starts afresh instead of averaging over a long
// pause. It waits for a read in progress.
void MonitorReader::reset()
{
    std::lock_guard lock(mutex_);
    previousCPU_.reset();
    previousNet_.reset();
    previousProcesses_.clear();
}

MonitorSample MonitorReader::read(const QString& volume)
{
    std::lock_guard lock(mutex_);
    MonitorSample sample;
    const auto [in, out] = networkThroughput();
    sample.networkIn = in;
    sample.networkOut = out;
    if (environment_.capacity) {
        const VolumeCapacity capacity = environment_.capacity(volume);
        // An unknown size turns into 0 here; volumeMeasurementAvailable carries the reader's own
        // word on whether there was a measurement.
        sample.volumeFree = capacity.free.value_or(0);
        sample.volumeCapacity = capacity.total.value_or(0);
        sample.volumeAvailable = capacity.availableForImportantUsage;
        sample.volumeMeasurementAvailable = capacity.isAvailable();
    }
    sample.cpu = cpuUsage();
    sample.memoryUsed = memoryUsed(&sample.memoryTotal);
    sample.processes = processes();
    sample.sampledAt = environment_.now();
    return sample;
}

std::pair<std::uint64_t, std::uint64_t> MonitorReader::networkThroughput()
{
    const std::optional<Proc::NetTotals> totals = Proc::network(environment_.procRoot);
    // The old baseline is kept on failure, so the next good read averages over the longer gap.
    if (!totals) {
        return {0, 0};
    }
    const QDateTime now = environment_.now();
    if (!previousNet_) {
        previousNet_ = Net{totals->received, totals->sent, now};
        return {0, 0};
    }
    const double elapsed = double(previousNet_->at.msecsTo(now)) / 1000.0;
    // The floor of one millisecond keeps the division valid when two reads share a timestamp or
    // the clock was set back. Normally 3,000 more bytes after 1,500 ms give 2,000 per second.
    const double interval = elapsed > 0.001 ? elapsed : 0.001;
    // A counter that went down (an interface went away) gives 0 this once.
    const auto rate = [interval](std::uint64_t now, std::uint64_t before) {
        return now >= before ? std::uint64_t(double(now - before) / interval) : 0;
    };
    const std::pair<std::uint64_t, std::uint64_t> rates{rate(totals->received, previousNet_->in),
                                                        rate(totals->sent, previousNet_->out)};
    previousNet_ = Net{totals->received, totals->sent, now};
    return rates;
}

// Returns the busy share of the time since the last read, from 0 to 1. Busy going from 300 to 350
// and idle from 700 to 850 gives 50 / 200 = 0.25.
double MonitorReader::cpuUsage()
{
    const std::optional<Proc::CpuTimes> times = Proc::cpuTimes(environment_.procRoot);
    if (!times) {
        return 0;
    }
    if (!previousCPU_) {
        previousCPU_ = times;
        return 0;
    }
    const auto difference = [](std::uint64_t now, std::uint64_t before) {
        // The counters are unsigned, so one that went down would wrap to a huge value if it were
        // simply subtracted.
        return now > before ? double(now - before) : 0.0;
    };
    const double busy = difference(times->busy, previousCPU_->busy);
    const double total = busy + difference(times->idle, previousCPU_->idle);
    previousCPU_ = times;
    // Two reads so close that no counter moved give a total of 0, which must not be divided by.
    return total > 0 ? busy / total : 0;
}

std::uint64_t MonitorReader::memoryUsed(std::uint64_t* total)
{
    const std::optional<Proc::Memory> memory = Proc::memory(environment_.procRoot);
    if (!memory) {
        *total = 0;
        return 0;
    }
    *total = memory->total;
    // Used memory is the total less what is available: 16 GiB with 6 GiB available gives 10 GiB.
    // The test stops the unsigned subtraction from wrapping.
    return memory->total > memory->available ? memory->total - memory->available : 0;
}

std::vector<ProcessRow> MonitorReader::processes()
{
    const QString& root = environment_.procRoot;
    const Proc::Processes files(root);
    const std::vector<std::int32_t> pids = files.list();
    // Taken once, so the counters of all rows carry the same time.
    const double at = Proc::uptime(root).value_or(0);
    // At 100 ticks per second one tick is 10,000,000 ns, so 250 ticks of CPU time become 2.5
    // seconds in nanoseconds.
    const double nanosPerTick = 1e9 / double(Proc::ticksPerSecond());
    std::unordered_map<std::int32_t, ProcessCounters> counters;
    counters.reserve(pids.size());
    std::vector<ProcessRow> rows;
    rows.reserve(pids.size());
    for (const std::int32_t pid : pids) {
        const Proc::Read<Proc::Stat> stat = files.stat(pid);
        if (!stat.ok()) {
            continue; // ended since the listing, or no name to show
        }
        // stat and statm are readable for every process, io only for one's
        // own: another user's process keeps its CPU and memory.
        const Proc::Read<std::uint64_t> resident = files.residentBytes(pid);
        const Proc::Read<Proc::Io> io = files.io(pid);
        // A process that ended between these reads is dropped. Any other failure keeps the row,
        // only without that value.
        if (resident.outcome == Proc::Outcome::gone || io.outcome == Proc::Outcome::gone) {
            continue;
        }
        ProcessRow row;
        row.id = pid;
        row.name = files.programName(pid, stat.value.name);
        // The read and write counters start out absent and are filled only when io could be read,
        // which keeps "not readable" distinct from zero bytes.
        ProcessCounters now{stat.value.startTicks, std::uint64_t(double(stat.value.cpuTicks) * nanosPerTick),
                            std::nullopt, std::nullopt, at};
        if (io.ok()) {
            now.read = io.value.readBytes;
            now.written = io.value.writeBytes;
        }
        // A pid not seen in the last read has no baseline, and delta() is told so with an empty
        // optional.
        const auto previous = previousProcesses_.find(pid);
        const ProcessCounters::Rates rates = now.delta(
            previous == previousProcesses_.end() ? std::nullopt : std::optional<ProcessCounters>(previous->second));
        row.cpu = rates.cpu;
        row.readPerSecond = rates.read;
        row.writePerSecond = rates.written;
        if (resident.ok()) {
            row.memory = resident.value;
        }
        counters.emplace(pid, now);
        rows.push_back(std::move(row));
    }
    // The map is replaced and not merged, so ended processes fall out and it cannot grow without
    // limit. A process skipped in this read loses its baseline as well.
    previousProcesses_ = std::move(counters);
    return rows;
}

} // namespace qv
