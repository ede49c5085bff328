/*
 * Keeps a case-insensitive tree of keys with named string values in memory, reads and writes it as
 * a line-based text file, and finds the user's and the machine-wide files from XDG variables and
 * the executable's prefix. Registry maps each folded key path to its spelled path and its values;
 * every entry point passes keys through CleanPath and Fold, so lookups ignore ASCII case and
 * repeated separators. RegistryTransaction makes and checks the folder, takes a lock file in it,
 * then reads and parses the file, and Commit replaces it by temporary file and rename; the lock
 * lasts until destruction. ReadRegistry reads without locking and overlays machine files, least
 * important first, then the user's. Each read or transaction first clears this thread's notes and
 * then appends a note for each file it skips.
 */
#include "com/Registry.h"

#include "com/FileTrust.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace com {

namespace {
// Parse refuses any text whose first line is not exactly this.
constexpr std::string_view kHeader = "VELANTO-REGISTRY 1";
// A registry is small; anything larger is refused.
constexpr size_t kMaxRegistryBytes = 64u << 20;

// Lowers ASCII letters only, byte for byte, so "CLSID" becomes "clsid" while non-ASCII letters
// keep their case and the length never changes.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Turns backslash, tab, newline and carriage return into two-character escapes, so no name or
// value can split a line or a tab-separated field.
std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses exactly the four escapes Escape writes; a trailing lone backslash or any other escape
// gives nullopt, which makes Parse refuse the whole file.
std::optional<std::string> Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i >= s.size())
            return std::nullopt;
        switch (s[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Normalises "A\\B\" to "A\B": no empty parts.
std::string CleanPath(std::string_view key) {
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t j = key.find('\\', i);
        if (j == std::string_view::npos)
            j = key.size();
        if (j > i) {
            if (!out.empty())
                out += '\\';
            out.append(key.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

// Only an absolute folder counts; an unset, empty or relative value sends registrations to the
// user's file.
bool MachineWideRegistration() {
    const char* dir = std::getenv(kMachineRegistryVariable);
    return dir && *dir == '/';
}

// Parents are made first by recursing on the part before the last slash; an existing path succeeds
// only if it is a folder, and its mode is left as it is.
bool MakeDirs(const std::string& dir, mode_t mode) {
    if (dir.empty())
        return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash), mode))
        return false;
    if (::mkdir(dir.c_str(), mode) != 0)
        return errno == EEXIST;
    // The umask must not take the read bits every user needs, nor add any.
    return ::chmod(dir.c_str(), mode) == 0;
}

// Per-thread notes behind RegistryNotes, so threads never see each other's explanations.
thread_local std::vector<std::string> t_notes;

// "/x" yields an empty folder, which MakeDirs treats as already there.
std::string DirOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
} // namespace

std::string Registry::UserPath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir)
        base = std::string(account->pw_dir) + "/.local/share";
    else // no home at all: no user registry, never one in a folder other users can reach
        return {};
    return base + "/velanto-com/classes.reg";
}

std::vector<std::string> Registry::MachinePaths() {
    std::vector<std::string> folders;
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t pos = 0;
    // pos may reach list.size(), so a trailing colon yields one empty folder that the absolute
    // test then drops; trailing slashes are trimmed, keeping a lone "/", so "/usr/share/" and
    // "/usr/share" become one path.
    while (pos <= list.size()) {
        size_t end = list.find(':', pos);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(pos, end - pos);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // Relative folders are ignored, as the XDG rules say.
        if (!folder.empty() && folder[0] == '/')
            folders.push_back(folder);
        pos = end + 1;
    }
    // The executable's prefix comes last and so ranks lowest; a prefix of "/" gives "/share"
    // rather than "//share".
    const std::string prefix = ExecutablePrefix();
    if (!prefix.empty())
        folders.push_back(prefix == "/" ? std::string("/share") : prefix + "/share");
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        const std::string path = folder + "/velanto-com/classes.reg";
        // A repeated path keeps only its first, more important position.
        bool seen = false;
        for (const std::string& p : paths)
            seen = seen || p == path;
        if (!seen)
            paths.push_back(path);
    }
    return paths;
}

std::string Registry::DefaultPath() {
    if (MachineWideRegistration())
        return std::string(std::getenv(kMachineRegistryVariable)) + "/velanto-com/classes.reg";
    return UserPath();
}

std::string Registry::NoUserRegistryNote() {
    return "velanto-com: there is no user class registry: neither HOME nor the account database gives a "
           "home folder, so only the machine-wide registry is read";
}

bool Registry::KeyExists(std::string_view key) const {
    return m_keys.count(Fold(CleanPath(key))) > 0;
}

// Inserts each prefix of the cleaned path in turn, so A\B\C makes A, A\B and A\B\C; try_emplace
// leaves an existing key's spelling and values alone, and an empty cleaned path inserts nothing.
void Registry::CreateKey(std::string_view key) {
    const std::string path = CleanPath(key);
    size_t pos = 0;
    while (pos <= path.size() && !path.empty()) {
        size_t next = path.find('\\', pos);
        if (next == std::string::npos)
            next = path.size();
        const std::string part = path.substr(0, next);
        auto [it, inserted] = m_keys.try_emplace(Fold(part));
        if (inserted)
            it->second.path = part;
        pos = next + 1;
    }
}

// An empty or separator-only key deletes nothing and returns false.
bool Registry::DeleteTree(std::string_view key) {
    const std::string folded = Fold(CleanPath(key));
    if (folded.empty())
        return false;
    const bool existed = m_keys.erase(folded) > 0;
    const std::string prefix = folded + "\\";
    // In the sorted map every key beginning with "path\" is contiguous and starts at this lower
    // bound, so erasing stops at the first key without it; the trailing backslash keeps a sibling
    // such as "ab" from being taken with "a".
    auto it = m_keys.lower_bound(prefix);
    while (it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0)
        it = m_keys.erase(it);
    return existed;
}

// The same contiguous-prefix search as DeleteTree: true when the first key at or after "path\"
// begins with it.
bool Registry::HasSubKeys(std::string_view key) const {
    const std::string prefix = Fold(CleanPath(key)) + "\\";
    auto it = m_keys.lower_bound(prefix);
    return it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

bool Registry::DeleteKeyIfLeaf(std::string_view key) {
    if (HasSubKeys(key))
        return false;
    return m_keys.erase(Fold(CleanPath(key))) > 0;
}

std::vector<std::string> Registry::SubKeys(std::string_view key) const {
    const std::string clean = CleanPath(key);
    // For the root the prefix is empty, so every key is scanned and only those without a
    // backslash, the top-level ones, are kept.
    const std::string prefix = clean.empty() ? std::string() : Fold(clean) + "\\";
    std::vector<std::string> out;
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        // Slicing the stored spelling at the folded prefix's length works because Fold keeps every
        // length; a grandchild's remainder still holds a backslash and is skipped.
        const std::string rest = it->second.path.substr(prefix.size());
        if (rest.find('\\') == std::string::npos)
            out.push_back(rest);
    }
    return out;
}

void Registry::SetValue(std::string_view key, std::string_view name, std::string_view value) {
    CreateKey(key);
    Key& k = m_keys[Fold(CleanPath(key))];
    // A name differing only in case replaces both the value and the stored spelling of the name.
    k.values[Fold(name)] = {std::string(name), std::string(value)};
}

std::optional<std::string> Registry::GetValue(std::string_view key, std::string_view name) const {
    auto it = m_keys.find(Fold(CleanPath(key)));
    if (it == m_keys.end())
        return std::nullopt;
    auto v = it->second.values.find(Fold(name));
    if (v == it->second.values.end())
        return std::nullopt;
    return v->second.second;
}

bool Registry::DeleteValue(std::string_view key, std::string_view name) {
    auto it = m_keys.find(Fold(CleanPath(key)));
    return it != m_keys.end() && it->second.values.erase(Fold(name)) > 0;
}

// Keys come out in folded order, so a parent precedes its children; each K line is written even
// without values, so empty keys survive a round trip, and Escape doubles every backslash in a
// path, so A\B is written with two.
std::string Registry::Serialize() const {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [folded, key] : m_keys) {
        out += "K\t" + Escape(key.path) + '\n';
        for (const auto& [vfold, value] : key.values)
            out += "V\t" + Escape(value.first) + '\t' + Escape(value.second) + '\n';
    }
    return out;
}

// Every refusal clears m_keys first, so a caller never sees a half-read registry; empty text is an
// empty registry, so a zero-length file reads like a missing one.
bool Registry::Parse(std::string_view text) {
    m_keys.clear();
    if (text.empty())
        return true;
    size_t pos = 0;
    bool first = true;
    std::string current;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            first = false;
            // The header must be the whole first line; text without any newline is checked the
            // same way.
            if (line != kHeader) {
                m_keys.clear();
                return false;
            }
            continue;
        }
        if (line.empty())
            continue;
        const size_t tab1 = line.find('\t');
        if (tab1 == std::string_view::npos) {
            m_keys.clear();
            return false;
        }
        const std::string_view tag = line.substr(0, tab1);
        const std::string_view rest = line.substr(tab1 + 1);
        if (tag == "K") {
            std::optional<std::string> path = Unescape(rest);
            // A key line that cleans to nothing is refused, as the V lines after it would have no
            // key.
            if (!path || CleanPath(*path).empty()) {
                m_keys.clear();
                return false;
            }
            current = CleanPath(*path);
            CreateKey(current);
        } else if (tag == "V" && !current.empty()) {
            const size_t tab2 = rest.find('\t');
            std::optional<std::string> name =
                tab2 == std::string_view::npos ? std::nullopt : Unescape(rest.substr(0, tab2));
            std::optional<std::string> value =
                tab2 == std::string_view::npos ? std::nullopt : Unescape(rest.substr(tab2 + 1));
            if (!name || !value) {
                m_keys.clear();
                return false;
            }
            SetValue(current, *name, *value);
        } else {
            m_keys.clear();
            return false;
        }
    }
    return true;
}

// Whole keys are replaced, values included: if the lower A has values x and y and the upper A has
// only x, the result's A has only x.
void Registry::Overlay(const Registry& over) {
    for (const auto& [folded, key] : over.m_keys)
        m_keys[folded] = key;
}

namespace {
// The lock file's lock, taken within the wait; -1 when it cannot be had. The holder before removes the
// file as it lets go, so a lock counts only on the file the name still names; otherwise it is taken anew.
int LockFileIn(int folder, const std::string& name, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // O_NOFOLLOW refuses a lock name that is a symbolic link; a new lock file is made 0600.
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return -1;
        // Polls a non-blocking lock every 10 ms until the deadline; only EWOULDBLOCK and EINTR
        // retry, any other error gives up at once.
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        struct stat held {};
        struct stat named {};
        // If the held descriptor and the name no longer share device and inode, the previous
        // holder unlinked the file after this open, so the lock guards nothing and the name is
        // opened afresh.
        if (::fstat(fd, &held) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
    }
}
} // namespace

// Each early return leaves m_ok false, so Commit writes nothing. The order matters: the folder is
// made, checked and opened, the lock taken, and only then the file read, so what is read is what
// the lock guards.
RegistryTransaction::RegistryTransaction(std::string path, int lockWaitMs) : m_path(std::move(path)) {
    t_notes.clear();
    if (m_path.empty()) {
        t_notes.push_back(Registry::NoUserRegistryNote());
        return;
    }
    if (!MakeRegistryFolder(DirOf(m_path)))
        return;
    // The folder is opened once and checked; the lock and the file are opened in it, never by path again.
    const TrustedFolder folder = OpenTrustedFolder(DirOf(m_path), FileTrustKind::Registry);
    if (!folder.fd.valid()) {
        t_notes.push_back(folder.why);
        return;
    }
    // With no slash, find_last_of gives npos and npos + 1 wraps to zero, so the whole path is the
    // name.
    const std::string name = m_path.substr(m_path.find_last_of('/') + 1);
    m_lockName = name + ".lock";
    m_lockFd = LockFileIn(folder.fd.get(), m_lockName,
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs));
    if (m_lockFd < 0)
        return;
    // This duplicate outlives the TrustedFolder, so the destructor can unlink the lock name in the
    // same checked folder.
    m_folderFd = ::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0); // for the lock's removal
    // A file someone else could have written is never read, nor replaced; a missing one reads as empty.
    const TrustedFile file = OpenTrustedFileIn(folder, name);
    if (!file.fd.valid() && !file.missing) {
        t_notes.push_back(file.why);
        return;
    }
    std::optional<std::string> text =
        file.missing ? std::string() : ReadDescriptor(file.fd.get(), kMaxRegistryBytes);
    // A failed read or parse leaves m_ok false, so such a file is never overwritten.
    m_ok = text && m_registry.Parse(*text);
}

RegistryTransaction::~RegistryTransaction() {
    if (m_lockFd >= 0) {
        // Removed while still held, so nobody takes a lock on it afterwards; none is left in the folder.
        ::unlinkat(m_folderFd, m_lockName.c_str(), 0);
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
    }
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

// The lock is still held here, as only the destructor lets it go; the file is written by path.
bool RegistryTransaction::Commit() {
    // The machine-wide file is read by every user; the user's own by the user alone.
    return m_ok &&
           WriteFileAtomically(m_path, m_registry.Serialize(), MachineWideRegistration() ? 0644 : 0600);
}

namespace {
// One file, read from the descriptor it was checked on; a missing one reads as empty.
std::optional<Registry> ReadTrustedFile(const std::string& path) {
    // A file is left out either because the trust check refused it or because its content is no
    // registry, each with its own note.
    const TrustedFile file = OpenTrustedFile(path, FileTrustKind::Registry);
    if (!file.fd.valid() && !file.missing) {
        t_notes.push_back(file.why);
        return std::nullopt;
    }
    std::optional<std::string> text =
        file.missing ? std::string() : ReadDescriptor(file.fd.get(), kMaxRegistryBytes);
    Registry r;
    if (!text || !r.Parse(*text)) {
        t_notes.push_back(IgnoringNote(path, "it cannot be read as a class registry"));
        return std::nullopt;
    }
    return r;
}
} // namespace

// With a path there is no merging, just that file or nullopt; without one the result is never
// nullopt.
std::optional<Registry> ReadRegistry(const std::string& path) {
    t_notes.clear();
    if (!path.empty())
        return ReadTrustedFile(path);
    // Least important first, so each file overlays the ones below it.
    const std::vector<std::string> machine = Registry::MachinePaths();
    Registry merged;
    // MachinePaths lists the most important first, so walking it backwards lets each later file
    // replace keys of the ones before; the user's file goes last and wins over all.
    for (auto it = machine.rbegin(); it != machine.rend(); ++it)
        if (std::optional<Registry> r = ReadTrustedFile(*it))
            merged.Overlay(*r);
    const std::string user = Registry::UserPath();
    if (user.empty())
        t_notes.push_back(Registry::NoUserRegistryNote());
    else if (std::optional<Registry> r = ReadTrustedFile(user))
        merged.Overlay(*r);
    return merged;
}

const std::vector<std::string>& RegistryNotes() {
    return t_notes;
}

void AddRegistryNote(std::string note) {
    t_notes.push_back(std::move(note));
}

// *why is written only for a file that exists and is refused, and only when why is not null.
bool TrustedRegistryFile(const std::string& path, std::string* why) {
    const TrustedFile file = OpenTrustedFile(path, FileTrustKind::Registry);
    if (!file.fd.valid() && !file.missing && why)
        *why = file.why;
    return file.fd.valid() || file.missing;
}

std::string ExecutablePrefix() {
    char buffer[4096];
    // readlink does not terminate the buffer, so the length it returns builds the string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<size_t>(n));
    // Two cuts drop the name and "bin": /opt/x/bin/tool gives /opt/x, and /bin/tool gives an empty
    // path, returned as "/".
    for (int up = 0; up < 2; ++up) { // <prefix>/bin/<name>
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return {};
        path.resize(slash);
    }
    return path.empty() ? std::string("/") : path;
}

bool MakeRegistryFolder(const std::string& dir) {
    return MakeDirs(dir, MachineWideRegistration() ? 0755 : 0700);
}

bool WriteFileAtomically(const std::string& path, const std::string& text, unsigned mode) {
    std::string tmp = path + ".XXXXXX";
    // mkostemp replaces the six X's with a unique name beside the target, so the rename stays
    // within one file system; fchmod then sets the exact mode whatever the umask.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fchmod(fd, static_cast<mode_t>(mode));
    size_t done = 0;
    bool ok = true;
    // Short writes continue from where they stopped and EINTR retries; a zero or failing write
    // ends the loop as a failure.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even after an earlier failure, so the descriptor is always released, and its
    // failure also fails the write.
    ok = (::close(fd) == 0) && ok;
    // Only data already synced is renamed over the target; on any failure the temporary is
    // unlinked and the old file stays whole.
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}

} // namespace com
