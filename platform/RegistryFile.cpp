/*
 * Keeps the current user's store in one text file on Linux. Reads go through Current, which
 * compares the file's stat identity with the cached one and parses the file again only when it has
 * changed. Every change goes through Modify. Modify takes an exclusive flock on a side ".lock"
 * file, reads and parses the file again, and applies the change to a copy. When the copy differs,
 * it writes a temporary file, syncs it, renames it over the target and syncs the folder.
 * SetAsideDamaged takes the same lock before moving an unparseable file to a free ".damaged" name.
 */
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/Registry.h"

namespace platform {

namespace {

// Modify catches the std::system_error raised here and turns the I/O failure into a false result.
[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Closes a descriptor when the scope ends (which also releases an flock held on it).
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : Fd(fd) {}
  ~FileDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return Fd; }
  int Release() { return std::exchange(Fd, -1); }

 private:
  int Fd;
};

struct FileIdentity {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  timespec Changed{};
  mode_t Mode = 0;

  static FileIdentity Of(const struct stat& st) {
    return FileIdentity{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_mode};
  }
  // Mode is left out of the comparison; a chmod still changes the ctime, so it still counts as a
  // change.
  bool operator==(const FileIdentity& o) const {
    return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
           Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
           Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
  }
};

[[noreturn]] void CannotRead(const std::string& path, const char* reason) {
  throw ERegistryFileError(Format("The settings file \"%s\" cannot be read: %s", path.c_str(), reason),
                           path, 0);
}
[[noreturn]] void CannotRead(const std::string& path, int error) { CannotRead(path, std::strerror(error)); }

// Reads the whole file; a missing file is an empty store.
std::string ReadWholeFile(const std::string& path, FileIdentity& identity) {
  // Not blocking: a pipe put in the file's place must not hang the program.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) {
    // A missing file, or a path through something that is not a folder, is an empty store whose
    // identity says it does not exist.
    if (errno == ENOENT || errno == ENOTDIR) {
      identity = FileIdentity{};
      return std::string();
    }
    CannotRead(path, errno);
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) CannotRead(path, errno);
  if (S_ISDIR(st.st_mode)) CannotRead(path, EISDIR);
  // Sockets, pipes and devices are refused here, after O_NONBLOCK kept the open itself from
  // waiting.
  if (!S_ISREG(st.st_mode)) CannotRead(path, "it is not a regular file");
  identity = FileIdentity::Of(st);
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      CannotRead(path, errno);
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  return bytes;
}

void MakeFolders(const std::string& folder) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Starting at pos + 1 skips a leading slash, so for "/a/b" the folders tried are "/a" and then
    // "/a/b".
    pos = folder.find('/', pos + 1);
    partial = folder.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("mkdir");
  }
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("write");
    }
    data += n;
    size -= size_t(n);
  }
}

// A link to the file (as dotfile managers make) is kept: the file it points to is replaced.
std::string WritePath(const std::string& path) {
  struct stat st;
  // Only a link at the path itself leads here; weakly_canonical resolves the whole chain, so the
  // rename later replaces the final target and the link survives. If resolving fails, the link
  // itself is written over.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code error;
    const auto target = std::filesystem::weakly_canonical(path, error);
    if (!error) return target.string();
  }
  return path;
}

std::atomic<unsigned> TempCounter{0};

// The folder of a file, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Takes the lock that serialises read-modify-write between processes. The settings file
// itself is replaced on every write, so it cannot carry the lock.
FileDescriptor LockFor(const std::string& target) {
  // The lock file is created when missing and is removed nowhere here; only the flock on it
  // matters, and closing the descriptor releases it.
  FileDescriptor lock(::open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.Get() < 0) ThrowErrno("open lock file");
  while (::flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) ThrowErrno("flock");
  }
  return FileDescriptor(lock.Release());
}

void SyncFolder(const std::string& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0 || ::fsync(dir.Get()) != 0) ThrowErrno("fsync folder");
}

// Renames without ever replacing what the new name holds; false when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // EINVAL or ENOSYS mean the kernel or file system lacks the flag; any other error is raised.
  if (errno != EINVAL && errno != ENOSYS) ThrowErrno("rename");
  // A file system without the no-replace rename: under the lock no program of ours races.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return false;
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno("rename");
  return true;
}

}  // namespace

struct FileRegistry::Cache {
  FileIdentity Identity;
  RegistryTree Tree;
};

FileRegistry::FileRegistry(std::string path) : FilePath(std::move(path)) {}
FileRegistry::~FileRegistry() = default;

const RegistryTree& FileRegistry::Current() {
  FileIdentity identity;
  struct stat st;
  // On the common path this costs one stat per query and no read.
  if (::stat(FilePath.c_str(), &st) == 0) {
    identity = FileIdentity::Of(st);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    CannotRead(FilePath, errno);
  }
  // With no file, both identities are default ones and compare equal, so a missing file is parsed
  // only once until it appears.
  if (Cached && Cached->Identity == identity) return Cached->Tree;
  // ReadWholeFile records the identity of the file it actually opened, which differs from the stat
  // above if the file was replaced in between.
  const std::string bytes = ReadWholeFile(FilePath, identity);
  RegistryTree tree = RegistryTree::Parse(bytes, FilePath);
  Cached = std::make_unique<Cache>(Cache{identity, std::move(tree)});
  return Cached->Tree;
}

template <typename Change>
bool FileRegistry::Modify(Change change) {
  const std::string target = WritePath(FilePath);
  const std::string folder = FolderOf(target);
  const std::string name = std::filesystem::path(target).filename().string();
  try {
    MakeFolders(folder);
    // The lock is held from here to the end of the try block, across the read, the change and the
    // rename.
    const FileDescriptor lock = LockFor(target);

    FileIdentity identity;
    RegistryTree before;
    try {
      // The file is read again under the lock instead of being taken from the cache, so a change
      // saved by another process in the meantime is kept.
      before = RegistryTree::Parse(ReadWholeFile(target, identity), FilePath);
    } catch (const ERegistryFileError& error) {
      // A broken file is never written over; the error is raised again with a note that nothing
      // was saved.
      throw ERegistryFileError(
          std::string(error.what()) + "; nothing was saved and the file was left as it is",
          error.Path(), error.Line());
    }
    if (FaultHook) FaultHook(WriteStep::Locked);
    RegistryTree after = before;
    // A change the tree refuses, such as a missing key or a malformed path, returns false and
    // writes nothing.
    if (!change(after)) return false;
    // When nothing changed, for example when a value is set to what it already holds, the file is
    // not rewritten and only the cache is refreshed.
    if (after == before) {
      Cached = std::make_unique<Cache>(Cache{identity, std::move(after)});
      return true;
    }

    // Under the lock no other writer is busy, so temporary files still lying around are
    // leftovers of a writer that died.
    if (DIR* dir = ::opendir(folder.c_str())) {
      const std::string prefix = name + ".tmp.";
      while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
          ::unlinkat(dirfd(dir), entry->d_name, 0);
      }
      ::closedir(dir);
    }

    const std::string text = after.ToText();
    const std::string temp =
        Format("%s.tmp.%d.%u", target.c_str(), int(::getpid()), TempCounter.fetch_add(1));
    // O_EXCL fails when the name exists, so nothing already at that name is written through.
    FileDescriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.Get() < 0) ThrowErrno("create temporary file");
    try {
      // The new file takes the old one's permission bits; a first file gets 0666 less the umask.
      if (identity.Exists && ::fchmod(out.Get(), identity.Mode & 07777) != 0) ThrowErrno("fchmod");
      const size_t half = text.size() / 2;
      WriteAll(out.Get(), text.data(), half);
      if (FaultHook) FaultHook(WriteStep::TempPartlyWritten);
      WriteAll(out.Get(), text.data() + half, text.size() - half);
      if (::fsync(out.Get()) != 0) ThrowErrno("fsync");
      if (::close(out.Release()) != 0) ThrowErrno("close");
      if (FaultHook) FaultHook(WriteStep::TempSynced);
      // rename replaces the target in one step, so readers see either the whole old file or the
      // whole new one.
      if (::rename(temp.c_str(), target.c_str()) != 0) ThrowErrno("rename");
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
    if (FaultHook) FaultHook(WriteStep::Renamed);
    SyncFolder(folder);

    struct stat st;
    // The identity is taken after the rename, so the next Current finds the cache valid without
    // reading the file again.
    if (::stat(target.c_str(), &st) == 0) {
      Cached = std::make_unique<Cache>(Cache{FileIdentity::Of(st), std::move(after)});
    } else {
      Cached.reset();
    }
    return true;
  } catch (const std::system_error&) {
    Cached.reset();
    return false;
  }
}

bool FileRegistry::KeyExists(std::string_view keyPath) {
  return Current().HasKey(CurrentUserPath(keyPath));
}

bool FileRegistry::CreateKey(std::string_view keyPath) {
  const std::string fullPath = CurrentUserPath(keyPath);
  if (Current().HasKey(fullPath)) return true;
  return Modify([&](RegistryTree& tree) { return tree.CreateKey(fullPath); });
}

std::optional<RegValue> FileRegistry::QueryValue(std::string_view keyPath, std::string_view name) {
  const RegValue* value = Current().FindValue(CurrentUserPath(keyPath), name);
  if (!value) return std::nullopt;
  return *value;
}

bool FileRegistry::SetValue(std::string_view keyPath, std::string_view name, const RegValue& value) {
  const std::string fullPath = CurrentUserPath(keyPath);
  return Modify([&](RegistryTree& tree) { return tree.SetValue(fullPath, name, value); });
}

std::optional<std::string> FileRegistry::SetAsideDamaged() {
  const std::string target = WritePath(FilePath);
  const std::string folder = FolderOf(target);
  try {
    struct stat st;
    // A missing file is not damaged. Other lstat errors go on to the locked read, where a file
    // that cannot be read counts as damaged.
    if (::lstat(target.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
    const FileDescriptor lock = LockFor(target);
    try {
      FileIdentity identity;
      RegistryTree::Parse(ReadWholeFile(target, identity), FilePath);
      return std::nullopt;
    } catch (const ERegistryFileError&) {
      // Damaged: moved aside below.
    }
    for (int n = 0;; ++n) {
      const std::string aside =
          n == 0 ? target + ".damaged" : Format("%s.damaged.%d", target.c_str(), n);
      if (RenameNoReplace(target, aside)) {
        // The cache described the file that was moved away, so the next read starts from a missing
        // file.
        Cached.reset();
        SyncFolder(folder);
        return aside;
      }
    }
  } catch (const std::system_error& error) {
    throw ERegistryException(Format("The damaged settings file \"%s\" cannot be moved aside: %s",
                                    FilePath.c_str(), std::strerror(error.code().value())));
  }
}

std::string DefaultRegistryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
  if (config && config[0] == '/') return std::string(config) + "/lumenmere/user.reg";
  std::string home;
  if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
    home = env;
  } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  return home + "/.config/lumenmere/user.reg";
}

std::unique_ptr<Registry> MakeUserRegistry() {
  return std::make_unique<FileRegistry>(DefaultRegistryPath());
}

}  // namespace platform
