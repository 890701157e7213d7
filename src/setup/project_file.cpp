// The search for the project file, with the system's files.
#include "setup/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "setup/options.h"
#include "nestcheck/diagnostics.h"

namespace nestcheck {

namespace {

constexpr const char NAME[] = ".nestcheck";
// Deeper than any real tree; a loop of mounts ends here.
constexpr int MOST_LEVELS = 256;

enum class Read { MISSING, READ, FAILED };

// A project file is a few lines; anything larger is not one.
constexpr off_t MOST_BYTES = 1 << 20;

// The bytes of an open regular file, up to MOST_BYTES (it may grow while it is read).
Read read_regular(int fd, std::string& text) {
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > static_cast<std::size_t>(MOST_BYTES)) {
                text = "larger than a project file can be (1 MiB)";
                return Read::FAILED;
            }
        } else if (n == 0) {
            return Read::READ;
        } else if (errno != EINTR) {
            text = std::strerror(errno);
            return Read::FAILED;
        }
    }
}

// Another user's project file is passed over: anyone may put one in a directory all may
// write, such as /tmp, and it would decide every run below it (silence it, or stop it).
bool owned_by_us_or_root(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Reads the file at path whole; MISSING when there is none (or a directory of that name,
// or another user's file).
// Only a regular file is read: a FIFO or a device there would block or never end, so it
// is FAILED, with why in text. The open does not wait (O_NONBLOCK) for a FIFO's writer.
Read read_whole(const std::string& path, std::string& text) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        text = std::strerror(error);
        if (error == ENOENT || error == ENOTDIR) return Read::MISSING;
        // Another user's file that we may not read is passed over as a readable one is.
        struct stat st;
        if (error == EACCES && ::stat(path.c_str(), &st) == 0 && !owned_by_us_or_root(st)) return Read::MISSING;
        return Read::FAILED;
    }
    struct stat st;
    Read result = Read::READ;
    if (::fstat(fd, &st) != 0) {
        text = std::strerror(errno);
        result = Read::FAILED;
    } else if (S_ISDIR(st.st_mode) || !owned_by_us_or_root(st)) {
        result = Read::MISSING;
    } else if (!S_ISREG(st.st_mode)) {
        text = "not a regular file";
        result = Read::FAILED;
    } else if (st.st_size > MOST_BYTES) {
        text = "larger than a project file can be (1 MiB)";
        result = Read::FAILED;
    }
    if (result == Read::READ) result = read_regular(fd, text);
    ::close(fd);
    return result;
}

bool same_directory(const char* a, const char* b) {
    struct stat sa, sb;
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string directory_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

Environment::ProjectFile find_project_file_from(const std::string& directory, std::string& name, std::string& text) {
    const bool relative = directory.empty();
    std::string dir = relative ? "" : directory;
    for (int level = 0; level < MOST_LEVELS; ++level) {
        // Relative: "", "../", "../../"; absolute: the directory, then its parents.
        name = relative ? dir + NAME : (dir == "/" ? std::string("/") : dir + "/") + NAME;
        switch (read_whole(name, text)) {
        case Read::READ:
            return Environment::ProjectFile::FOUND;
        case Read::FAILED:
            return Environment::ProjectFile::UNREADABLE;
        case Read::MISSING:
            break;
        }
        if (relative) {
            if (same_directory(dir.empty() ? "." : dir.c_str(), "/")) break;
            dir += "../";
        } else {
            if (dir == "/" || dir.empty()) break;
            const std::size_t slash = dir.find_last_of('/');
            dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
        }
    }
    return Environment::ProjectFile::NONE;
}

ProjectOptions project_options(const std::string& directory) {
    ProjectOptions found;
    std::string text;
    switch (find_project_file_from(directory.empty() ? "/" : directory, found.path, text)) {
    case Environment::ProjectFile::NONE:
        found.path.clear();
        return found;
    case Environment::ProjectFile::UNREADABLE:
        found.found = true;
        found.problem = found.path + ": cannot be read: " + text;
        return found;
    case Environment::ProjectFile::FOUND:
        break;
    }
    found.found = true;
    CommandLine cl;
    cl.project_dir = directory_of(found.path);
    if (!read_project_text(found.path, text, cl)) found.problem = cl.error;
    else found.options = cl.document_options;
    return found;
}

}  // namespace nestcheck
