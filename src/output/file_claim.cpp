// The run's roles: the same-file checks, the standard streams, the name locks.
#include "output/file_claim.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "sys/file_lock.h"
#include "sys/files.h"
#include "sys/name_lock.h"
#include "sys/process.h"

namespace veltrin {

namespace {

// How long a claim waits for a run that is ending this very moment.
constexpr auto kEndingGrace = std::chrono::seconds(2);

struct Seen {
    PathFacts file;
    std::optional<FileIdentity> identity;  // of the file, when it is there
    std::string name_key;                  // its folder's identity and its name
};

std::string identity_text(const FileIdentity& identity) {
    return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

// A file is known by its folder and its name in it: the same through a bind
// mount or a link to the folder, even before the file exists.
Seen seen(const std::string& path, FolderLookup& lookup, std::map<std::string, std::string>& folders) {
    Seen s;
    s.file = path_facts(path, lookup);
    if (s.file.facts) s.identity = s.file.facts->identity;
    const std::string& real = s.file.real;
    const std::string folder = folder_of(real);
    auto [at, fresh] = folders.try_emplace(folder);
    if (fresh) {
        Expected<FileFacts> facts = facts_at(folder.empty() ? "." : folder);
        at->second = facts.ok() ? identity_text(facts->identity) : folder;
    }
    s.name_key = at->second + "/" + real.substr(folder.size());
    return s;
}

std::string quoted_role(const RunRole& role) {
    return "'" + role.path + "'" + (role.named_alone ? "" : " (" + role.role + ")");
}

}  // namespace

std::string real_path_of(const std::string& path) {
    FolderLookup folders;
    return path_facts(path, folders).real;
}

Expected<std::vector<RoleHold>> claim_run_roles(const std::vector<RunRole>& roles) {
    FolderLookup lookup;
    std::map<std::string, std::string> folders;
    std::vector<Seen> files;
    for (const RunRole& role : roles) files.push_back(seen(role.path, lookup, folders));
    for (std::size_t a = 0; a < roles.size(); ++a) {
        for (std::size_t b = a + 1; b < roles.size(); ++b) {
            const bool same = files[a].identity && files[b].identity ? *files[a].identity == *files[b].identity
                                                                     : files[a].name_key == files[b].name_key;
            if (same) {
                return Outcome::failure("'" + roles[a].path + "' (" + roles[a].role + ") and '" + roles[b].path + "' (" +
                                        roles[b].role + ") are the same file; nothing was changed");
            }
        }
    }
    constexpr const char* kStreams[] = {"standard input", "standard output", "standard error"};
    for (int stream = kStandardInput; stream <= kStandardError; ++stream) {
        Expected<FileFacts> facts = facts_of(stream);
        // A terminal or the null device takes anything without harm.
        if (facts.failed() || facts->character_device || facts->identity == FileIdentity{}) continue;
        for (std::size_t i = 0; i < roles.size(); ++i) {
            if (roles[i].written && files[i].identity == facts->identity) {
                return Outcome::failure("'" + roles[i].path + "' (" + roles[i].role + ") is " + kStreams[stream] +
                                        "; nothing was changed");
            }
        }
    }
    std::vector<RoleHold> held(roles.size());
    for (std::size_t i = 0; i < roles.size(); ++i) {
        held[i].file = files[i].file;
        if (!roles[i].written) continue;
        std::vector<std::pair<std::string, UniqueFd*>> keys = {{"name " + files[i].name_key, &held[i].name}};
        if (roles[i].in_place && files[i].identity) {
            keys.emplace_back("file " + identity_text(*files[i].identity), &held[i].identity);
        }
        for (auto& [key, hold] : keys) {
            Expected<UniqueFd> lock = hold_name(key);
            // A holder that cannot be found is ending this very moment: its
            // name is about to be free.
            const auto deadline = std::chrono::steady_clock::now() + kEndingGrace;
            while (lock.failed() && lock.outcome().error_number() == EADDRINUSE) {
                const int holder = name_holder(key);
                if (process_running(holder) || std::chrono::steady_clock::now() >= deadline) {
                    const std::string process = holder > 0 ? " (process " + std::to_string(holder) + ")" : "";
                    return Outcome::failure(quoted_role(roles[i]) + " is in use by another veltrin run" + process +
                                                "; nothing was changed",
                                            EWOULDBLOCK);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                lock = hold_name(key);
            }
            if (lock.failed()) return lock.outcome();
            *hold = std::move(lock.value());
        }
    }
    return held;
}

UniqueFd hold_identity(const std::string& path) {
    Expected<FileFacts> facts = facts_at(path);
    if (facts.failed()) return {};
    Expected<UniqueFd> lock = hold_name("file " + identity_text(facts->identity));
    return lock.ok() ? std::move(lock.value()) : UniqueFd();
}

}  // namespace veltrin
