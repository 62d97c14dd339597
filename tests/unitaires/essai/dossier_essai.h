#pragma once
// Dossier de données jetable, propre à chaque essai.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace essai {

class DossierEssai {
public:
    DossierEssai() {
        std::random_device alea;
        chemin_ = std::filesystem::path(::testing::TempDir()) /
                  ("merivo-essai-" + std::to_string(alea()) + "-" + std::to_string(alea())) / "com.tavik.quenal";
    }
    ~DossierEssai() {
        std::error_code ec;
        std::filesystem::remove_all(chemin_.parent_path(), ec);
    }
    const std::filesystem::path& chemin() const { return chemin_; }
    std::filesystem::path operator/(const std::string& nom) const { return chemin_ / nom; }
    void ecrire(const std::string& nom, const std::string& contenu) const {
        std::filesystem::create_directories(chemin_);
        std::ofstream(chemin_ / nom, std::ios::binary) << contenu;
    }
    std::string lire(const std::string& nom) const {
        std::ifstream f(chemin_ / nom, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path chemin_;
};

}  // namespace essai
