// The data folder's lock as this run took it, why a lock was not taken in words, and whether a folder may be
// recorded into.
#pragma once

#include "platform/sys/Paths.h"

#include <string>

// Why a lock could not be taken, from the error of the attempt, in words an operator can act on.
std::string LockFailure(int err);
// Whether the error of a lock's attempt says that the file system locks no files at all (ENOLCK, EOPNOTSUPP):
// there nothing can keep two instances apart, and nothing is gained by refusing to save or record.
bool LockUnsupported(int err);

// The lock on the data folder while the object lives. The recorder asks the object the application holds
// (RecordingRefusal) before it records into a folder, and a lock that failed is tried again then.
class CDataFolderLock {
public:
    // kUnguarded: the folder's file system locks nothing (Why says what it answered).
    enum class Taken { kHeld, kByAnother, kFailed, kUnguarded };

    CDataFolderLock();
    ~CDataFolderLock();
    CDataFolderLock(const CDataFolderLock&) = delete;
    CDataFolderLock& operator=(const CDataFolderLock&) = delete;

    // Makes the folder when it is not there and locks it. kFailed when it cannot be locked: Why says why. A
    // lock held already is kept.
    Taken Take(const std::string& folder);
    bool Held() const { return m_lock.Held(); }
    const std::string& Why() const { return m_why; }

    // Why a recording into folder is refused: it is, or lies in, the data folder whose lock could not be
    // taken, so two instances may write over each other's files there. The lock is tried again first (the
    // folder may have been made, or its disk mounted, since), and the refusal gives the present reason.
    // Empty when it may be recorded into (a folder another instance holds is shared as the recordings'
    // names allow).
    static std::string RecordingRefusal(const std::string& folder);

private:
    Sys::FolderLock m_lock;
    // The folder a lock could not be taken on, and why; empty while held or held by another.
    std::string m_failed;
    std::string m_why;
};
