// What ffprobe reads of the first video stream of a file the capture tests wrote.
#pragma once

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/tests/Command.h"

// ffprobe's answer for the entries asked ("stream=width,height") in the output format given, without the
// line breaks that end it; empty when ffprobe cannot read the file.
inline std::string ProbeVideo(const std::string& path, const std::string& entries,
                              const std::string& format = "csv=p=0")
{
    return RunCommand("ffprobe -v error -select_streams v:0 -show_entries " + entries + " -of " + format + " '" + path +
                      "' 2>/dev/null")
        .Trimmed();
}

// Every line ffprobe prints for the entries asked, one entry set a line.
inline std::vector<std::string> ProbeVideoLines(const std::string& path, const std::string& entries)
{
    std::vector<std::string> lines;
    std::istringstream in(ProbeVideo(path, entries));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (!l.empty())
            lines.push_back(l);
    }
    return lines;
}

// Every frame of the file's first video stream decoded to "frame0000.png", "frame0001.png", ... in the folder,
// in the order they are shown; their paths, or none when ffmpeg cannot read the file.
inline std::vector<std::string> ExtractFrames(const std::string& path, const std::string& folder)
{
    std::filesystem::create_directories(folder);
    RunCommand("ffmpeg -v error -nostdin -i '" + path + "' -map 0:v:0 -vsync 0 -start_number 0 '" + folder +
               "/frame%04d.png' 2>/dev/null");
    std::vector<std::string> frames;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%04d.png", i);
        if (!std::filesystem::exists(folder + name))
            return frames;
        frames.push_back(folder + name);
    }
}
