// Plays a table of recorded page input (web/test/input-sequences.txt) through the native
// kernel's BrowserTrial and prints each case's outcome, log and input record. The browser's
// differential test plays the same table through the WebAssembly kernel's JavaScript interface
// and requires the same bytes. Each case's input record is played again (PlayInputRecord) and
// must give the same log, end and error: else the player says which case and fails.
//
// Usage: page-input-player TABLE ROOT
// A case:
//   case NAME
//   set FIELD TEXT       a block field: label, condition, x, epsilon, Nq, Nmaxblock, delta,
//                        decimalPoint, negativeSign (TEXT is the rest of the line)
//   draws R1 R2 ...      the oracle's draws
//   replay-file PATH     a passive trial's replay script, PATH from ROOT
//   replay-line TEXT     or its lines, one each (CR LF added)
//   at MS open | advance | close | wheel N | click CONTROL
// Lines starting with # are comments.

#include "kernel/browser/BrowserTrial.h"
#include "kernel/common/RuntimeError.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace bl;

namespace {

struct Step {
    double ms = 0.0;
    std::string action;
    std::string argument;
};

struct Case {
    std::string name;
    PageBlock block;
    std::vector<Step> steps;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<Case> ReadTable(const std::string& path, const std::string& root) {
    std::vector<Case> cases;
    std::istringstream lines(ReadFile(path));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "case") {
            cases.push_back(Case{rest, {}, {}});
            continue;
        }
        if (cases.empty()) {
            throw std::runtime_error(path + ", line " + std::to_string(number) + ": no case yet");
        }
        Case& c = cases.back();
        if (word == "set") {
            const std::size_t gap = rest.find(' ');
            const std::string field = rest.substr(0, gap);
            const std::string text = gap == std::string::npos ? "" : rest.substr(gap + 1);
            std::string* target = field == "label"          ? &c.block.label
                                  : field == "condition"    ? &c.block.condition
                                  : field == "x"            ? &c.block.x
                                  : field == "epsilon"      ? &c.block.epsilon
                                  : field == "Nq"           ? &c.block.Nq
                                  : field == "Nmaxblock"    ? &c.block.Nmaxblock
                                  : field == "delta"        ? &c.block.delta
                                  : field == "decimalPoint" ? &c.block.decimalPoint
                                  : field == "negativeSign" ? &c.block.negativeSign
                                                            : nullptr;
            if (target == nullptr) {
                throw std::runtime_error(path + ", line " + std::to_string(number) + ": no field " +
                                         field);
            }
            *target = text;
        } else if (word == "draws") {
            std::istringstream draws(rest);
            float draw = 0.0f;
            while (draws >> draw) {
                c.block.draws.push_back(draw);
            }
        } else if (word == "replay-file") {
            c.block.replay = ReadFile(root + "/" + rest);
            c.block.replayName = rest;
        } else if (word == "replay-line") {
            c.block.replay += rest + "\r\n";
            c.block.replayName = "the case's replay";
        } else if (word == "at") {
            std::istringstream step(rest);
            Step s;
            step >> s.ms >> s.action >> s.argument;
            c.steps.push_back(s);
        } else {
            throw std::runtime_error(path + ", line " + std::to_string(number) + ": what is " +
                                     word + "?");
        }
    }
    return cases;
}

// Empty when the trial's input record plays again to the trial's own outcome, else what
// differs.
std::string RoundTripProblem(const Case& c, const MemoryPageTrial& trial) {
    try {
        const InputRecordPlay again =
            PlayInputRecord(SettingsOfBlock(c.block), trial.inputRecord());
        if (again.log != trial.log()) {
            return "its record plays to another log, from line " +
                   std::to_string(FirstDifferentLine(again.log, trial.log()));
        }
        if (again.end != trial.trialEnd() || again.error != trial.error() ||
            again.ended != trial.ended()) {
            return "its record plays to another end or error";
        }
    } catch (const RuntimeError& error) {
        return "its record does not play: " + error.message();
    }
    return {};
}

std::string Play(const Case& c, int* failures) {
    std::ostringstream out;
    out << "case " << c.name << "\n";
    std::unique_ptr<MemoryPageTrial> trial;
    try {
        trial = std::make_unique<MemoryPageTrial>(SettingsOfBlock(c.block));
    } catch (const RuntimeError& error) {
        out << "settings error " << error.message() << "\n";
        return out.str();
    }
    for (const Step& step : c.steps) {
        if (step.action == "open") {
            trial->Open(step.ms);
        } else if (step.action == "advance") {
            trial->Advance(step.ms);
        } else if (step.action == "close") {
            trial->Close(step.ms);
        } else if (step.action == "wheel") {
            trial->Wheel(std::stoi(step.argument), step.ms);
        } else if (step.action == "click") {
            if (const std::optional<Control> control = ControlNamed(step.argument)) {
                trial->Click(*control, step.ms);
            }
        }
    }
    out << "ended " << (trial->ended() ? 1 : 0) << " " << TrialEndKey(trial->trialEnd()) << "\n";
    out << "error " << trial->error() << "\n";
    out << "picture " << trial->pictureText() << " " << trial->picturesShown() << "\n";
    out << "log " << trial->logLines() << "\n" << trial->log();
    out << "inputs\n" << trial->inputRecord();
    if (const std::string problem = RoundTripProblem(c, *trial); !problem.empty()) {
        std::cerr << "page-input-player: case \"" << c.name << "\": " << problem << "\n";
        ++*failures;
    }
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: page-input-player TABLE ROOT\n";
        return 2;
    }
    try {
        int failures = 0;
        for (const Case& c : ReadTable(argv[1], argv[2])) {
            std::cout << Play(c, &failures);
        }
        if (failures > 0) {
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "page-input-player: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
