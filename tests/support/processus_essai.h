#pragma once
// Ce que les essais et les bancs lisent des processus qu'un aperçu laisse
// tourner : leur plus grande mémoire, et le compilateur en veille.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace essai {

// La plus grande mémoire résidente d'un processus vivant, en Ko.
inline std::uint64_t memoireMaxKo(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string ligne; std::getline(f, ligne);)
        if (ligne.rfind("VmHWM:", 0) == 0) return std::stoull(ligne.substr(6));
    return 0;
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
