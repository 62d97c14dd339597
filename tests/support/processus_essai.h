#pragma once
// Ce que les essais et les bancs lisent des processus qu'un aperçu laisse
// tourner ou qu'ils lancent : leur plus grande mémoire, et le compilateur en
// veille.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "rapports/compilation.h"

namespace essai {

// La plus grande mémoire résidente d'un processus vivant, en Ko.
inline std::uint64_t memoireMaxKo(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string ligne; std::getline(f, ligne);)
        if (ligne.rfind("VmHWM:", 0) == 0) return std::stoull(ligne.substr(6));
    return 0;
}

// Lance un programme comme executerProgramme, mais rend sa plus grande
// mémoire à lui seul. Lancé par posix_spawn, un programme hérite dans
// ru_maxrss de celle de son lanceur au moment du lancement (l'espace partagé
// jusqu'à l'exec) : le pic du cœur passerait pour le sien. Lancé par
// /usr/bin/time, qui le lance par fork depuis un petit processus, il rend la
// sienne seule.
inline merivo::rapports::IssueProgramme executerMesure(const std::filesystem::path& programme,
                                                       std::vector<std::string> arguments,
                                                       std::chrono::milliseconds delai,
                                                       const merivo::rapports::EchangesProgramme& echanges = {}) {
    static std::atomic<int> rang{0};
    const auto fichier = std::filesystem::temp_directory_path() /
                         ("merivo-memoire-" + std::to_string(::getpid()) + "-" + std::to_string(rang++) + ".txt");
    arguments.insert(arguments.begin(), {"-f", "%M", "-o", fichier.string(), programme.string()});
    auto issue = merivo::rapports::executerProgramme("/usr/bin/time", arguments, delai, echanges);
    std::ifstream f(fichier);
    std::string ligne, derniere;
    while (std::getline(f, ligne))
        if (!ligne.empty()) derniere = ligne;
    issue.memoireMaxKo = derniere.empty() ? 0 : std::stoull(derniere);
    std::error_code ec;
    std::filesystem::remove(fichier, ec);
    return issue;
}

// Le compilateur lancé comme executerTypst le lance (pour ce processus, sur
// un seul fil), sa plus grande mémoire à lui seul.
inline merivo::rapports::IssueProgramme executerTypstMesure(const std::filesystem::path& typst,
                                                            std::vector<std::string> arguments,
                                                            std::chrono::milliseconds delai) {
    merivo::rapports::EchangesProgramme pourTypst;
    pourTypst.environnement = {"MERIVO_TYPST_POUR=" + std::to_string(::getpid()), "RAYON_NUM_THREADS=1"};
    return executerMesure(typst, std::move(arguments), delai, pourTypst);
}

// Le compilateur en veille que l'aperçu de ce processus a lancé pour
// `dossier`.
inline std::optional<int> veillePour(const std::filesystem::path& dossier) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const auto nom = e.path().filename().string();
        if (nom.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f(e.path() / "cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string a; std::getline(f, a, '\0');) args.push_back(a);
        const auto a = [&](const std::string& v) { return std::find(args.begin(), args.end(), v) != args.end(); };
        if (a("veille") && a(std::to_string(::getpid())) && a(dossier.string())) return std::stoi(nom);
    }
    return std::nullopt;
}

}  // namespace essai
