#pragma once
// Runs a built command-line program and collects its exit status and output (header only).

#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

namespace brewnest::testing {

struct CliRun {
    int status = -1; // -1 when it crashed or did not finish in time
    std::string out;
    std::string err;
};

inline CliRun run_program(
    const QString &program, const std::vector<std::string> &args, const std::string &input = {})
{
    QProcess process;
    QStringList list;
    for (const auto &arg : args)
        list << QString::fromStdString(arg);
    process.start(program, list);
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {};
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString() };
}

} // namespace brewnest::testing
