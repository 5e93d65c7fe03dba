// The data folder's lock, the words for a lock not taken, and the recorder's question.
#include "app/base/DataFolderLock.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"

#include <cerrno>
#include <filesystem>

namespace {

// The lock the application holds: the last one made that still lives.
CDataFolderLock* s_live = nullptr;

// The folder spelt one way: ".." and "." resolved by name, no trailing "/".
std::string Plain(const std::string& folder)
{
    std::string s = std::filesystem::path(folder).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

std::string LockFailure(int err)
{
    switch (err) {
    case EISDIR: return "a folder has its name";
    case ELOOP:
        // A lock file is never opened through a link: the link could lead another instance to another file.
        return "a symbolic link has its name";
    default: return Oru::ErrorString(uint32_t(err));
    }
}

bool LockUnsupported(int err)
{
    return err == ENOLCK || err == EOPNOTSUPP;
}

CDataFolderLock::CDataFolderLock()
{
    s_live = this;
}

CDataFolderLock::~CDataFolderLock()
{
    if (s_live == this)
        s_live = nullptr;
}

CDataFolderLock::Taken CDataFolderLock::Take(const std::string& folder)
{
    if (m_lock.Held())
        return Taken::kHeld;
    m_failed.clear();
    m_why.clear();
    // A folder that cannot be made cannot be locked either: the attempt says why.
    Sys::CreateDirs(folder);
    if (m_lock.Take(folder))
        return Taken::kHeld;
    const int err = errno;
    if (err == EWOULDBLOCK)
        return Taken::kByAnother;
    m_why = LockFailure(err);
    if (LockUnsupported(err))
        return Taken::kUnguarded;
    m_failed = folder;
    return Taken::kFailed;
}

std::string CDataFolderLock::RecordingRefusal(const std::string& folder)
{
    if (!s_live || s_live->m_failed.empty())
        return std::string();
    const std::string data = Plain(s_live->m_failed);
    const std::string asked = Plain(folder);
    const bool inside = asked == data || (asked.size() > data.size() && asked.compare(0, data.size(), data) == 0 &&
                                          (data == "/" || asked[data.size()] == '/'));
    if (!inside)
        return std::string();
    // Taken now, or by another instance since, or found unable to lock at all: the refusal is over.
    const std::string failed = s_live->m_failed;
    if (s_live->Take(failed) != Taken::kFailed)
        return std::string();
    return Oru::Format("The data folder %s cannot be locked (%s): recording there is refused.",
                       s_live->m_failed.c_str(), s_live->m_why.c_str());
}
