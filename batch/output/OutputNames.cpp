#include "batch/output/OutputNames.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#include "batch/platform/Platform.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemporarySuffix = ".marvane-tmp";

}  // namespace

TemporaryWriter ThisWriter() {
    // The host as a short hash of its name: host names may hold dots and be long, and the
    // temporary name must stay short and easy to take apart.
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : platform::HostName()) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    constexpr char kHex[] = "0123456789abcdef";
    std::string id(8, '0');
    for (char& c : id) {
        c = kHex[hash >> 28];
        hash <<= 4;
    }
    return {id, platform::ProcessId()};
}

std::string TemporaryOutputName(const std::string& outputName) {
    return TemporaryOutputName(outputName, ThisWriter());
}

std::string TemporaryOutputName(const std::string& outputName, const TemporaryWriter& writer) {
    // A random part keeps two runs that write the same output from sharing a temporary file,
    // even where they share a host and, in turn, a process id.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kHex[] = "0123456789abcdef";
    std::string tag(12, '0');
    uint64_t bits = random();
    for (char& c : tag) {
        c = kHex[bits & 15];
        bits >>= 4;
    }
    // Only a part of a long name is kept, so that the temporary name fits wherever the output's
    // own name fits (file systems commonly allow 255 bytes).
    constexpr size_t kNameKept = 170;
    return "." + outputName.substr(0, kNameKept) + "." + writer.host + "-" +
           std::to_string(writer.pid) + "-" + tag + kTemporarySuffix;
}

std::optional<TemporaryWriter> TemporaryWriterOf(const std::string& name) {
    if (!IsTemporaryOutputName(name)) return std::nullopt;
    const std::string stem = name.substr(0, name.size() - std::string(kTemporarySuffix).size());
    const size_t dot = stem.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string owner = stem.substr(dot + 1);  // HOST-PID-TAG
    const size_t first = owner.find('-');
    const size_t last = owner.rfind('-');
    if (first != 8 || last == first || owner.size() - last - 1 != 12) return std::nullopt;
    const std::string pid = owner.substr(first + 1, last - first - 1);
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return TemporaryWriter{owner.substr(0, first), std::stol(pid)};
}

std::string PathKey(const std::string& path) {
    // Made absolute first: of a relative path none of whose folders exists yet the canonical
    // form would stay relative, and the key would change once the first folder is made.
    std::error_code error;
    fs::path absolute = fs::absolute(platform::PathOf(path), error);
    if (error) absolute = platform::PathOf(path);
    fs::path key = fs::weakly_canonical(absolute, error);
    if (error) key = absolute.lexically_normal();
    return platform::NameOf(key);
}

bool IsTemporaryOutputName(const std::string& name) {
    const std::string suffix = kTemporarySuffix;
    return name.size() > suffix.size() + 1 && name.front() == '.' &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace marvane
