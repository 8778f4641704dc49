#include "platform/services/Log.h"

#include <memory>
#include <vector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>  // stderr sink: stdout carries the headless summary
#include <spdlog/spdlog.h>

namespace cy {

bool InitLogging(const std::string& logFilePath, bool console) {
    std::vector<spdlog::sink_ptr> sinks;
    if (console) sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    bool fileOk = logFilePath.empty();
    std::string fileError;
    if (!logFilePath.empty()) {
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(logFilePath, 5 * 1024 * 1024, 3));
            fileOk = true;
        } catch (const spdlog::spdlog_ex& e) {
            fileError = e.what();
        }
    }
    auto logger = std::make_shared<spdlog::logger>("crashyard", sinks.begin(), sinks.end());
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    const auto previous = spdlog::default_logger();
    logger->set_level(previous ? previous->level() : spdlog::level::info);
    // Lines reach the file at once, so a crash keeps everything up to the last line.
    logger->flush_on(spdlog::level::info);
    // The previous default logger (maybe also named "crashyard") is replaced, not duplicated.
    spdlog::drop("crashyard");
    spdlog::set_default_logger(logger);
    if (!fileError.empty()) spdlog::error("Log :: cannot open log file '{}': {}", logFilePath, fileError);
    return fileOk;
}

}  // namespace cy
