// A chain of folders whose whole path is longer than a path may be (PATH_MAX), with a file at
// its bottom: made and removed one folder at a time through open folders, as no path reaches it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace marvane::testing {

class DeepTree {
public:
    /// Below folder; the file at fileToMove (a short path) is moved to the bottom as name.
    DeepTree(const std::string& folder, const std::string& fileToMove, const std::string& name)
        : name_(name) {
        folders_.push_back(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::string part(200, 'd');
        size_t length = folder.size();
        while (length <= PATH_MAX + 200 && folders_.back() >= 0) {
            ::mkdirat(folders_.back(), part.c_str(), 0755);
            folders_.push_back(
                ::openat(folders_.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            length += part.size() + 1;
        }
        made_ = folders_.back() >= 0 &&
                ::renameat(AT_FDCWD, fileToMove.c_str(), folders_.back(), name_.c_str()) == 0;
    }

    ~DeepTree() {
        const std::string part(200, 'd');
        if (!folders_.empty() && folders_.back() >= 0)
            ::unlinkat(folders_.back(), name_.c_str(), 0);
        for (size_t i = folders_.size(); i-- > 0;) {
            if (folders_[i] >= 0) ::close(folders_[i]);
            if (i > 0 && folders_[i - 1] >= 0) {
                ::unlinkat(folders_[i - 1], part.c_str(), AT_REMOVEDIR);
            }
        }
    }

    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    /// Whether the chain and the file at its bottom are there.
    bool Made() const { return made_; }

    /// The first folder of the chain, as a name below the folder given.
    static std::string FirstFolder() { return std::string(200, 'd'); }

private:
    std::string name_;
    std::vector<int> folders_;
    bool made_ = false;
};

}  // namespace marvane::testing
