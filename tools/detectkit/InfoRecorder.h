// CInfoRecorder: a window on the info list that keeps every message it hears with a copy of its payload, and answers a log file name as the data logger does.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/controls/OruWnd.h"

// One info message as the recorder heard it. A payload is valid only during its broadcast: what it
// pointed to is copied, by the kind of payload its id carries.
struct CInfoCopy {
    int id = 0;
    intptr_t raw = 0;           // the payload as it came: a small integer, or an address never to follow
    std::string text;           // a text's or file name's copy
    std::vector<double> values; // a number's copy, a vector's three, or a box's points three by three
};

class CInfoRecorder : public COruWnd {
public:
    // Joins the end of the info list: it hears each message after the windows already there.
    CInfoRecorder();
    ~CInfoRecorder() override;
    CInfoRecorder(const CInfoRecorder&) = delete;
    CInfoRecorder& operator=(const CInfoRecorder&) = delete;

    // Any thread: alarms and a lost link are broadcast on the threads that raise them.
    void OnInfoMsg(int id, void* payload) override;

    // ORUMSG_LOG_ADD_FILE (281) with a name is answered with ORUMSG_LOG_FILES (282) within its own
    // broadcast, as the logger answers; held back, the answer waits for SendLogFiles.
    void AnswerLogFiles(bool answer) { m_answer = answer; }
    // The logger's answer now.
    static void SendLogFiles();

    std::vector<CInfoCopy> Heard() const;
    std::vector<CInfoCopy> Heard(int id) const;
    std::optional<CInfoCopy> Last(int id) const;
    int Count(int id) const;
    // The names 281 passed, each once and in order, empty ones left out, as the logger keeps them.
    std::vector<std::string> KeptFiles() const;
    void Clear();

private:
    mutable std::mutex m_mx;
    std::vector<CInfoCopy> m_heard;
    std::vector<std::string> m_files;
    std::atomic<bool> m_answer{true};
};
