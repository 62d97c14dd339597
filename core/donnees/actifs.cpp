#include "donnees/actifs.h"

#include <array>
#include <utility>

namespace merivo {

namespace {

int valeurHexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool aUneExtension(std::string_view chemin) {
    auto barre = chemin.rfind('/');
    auto nom = barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
    auto point = nom.rfind('.');
    return point != std::string_view::npos && point > 0 && point + 1 < nom.size();
}

}  // namespace

std::string decoderPourcent(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int h = valeurHexa(s[i + 1]), l = valeurHexa(s[i + 2]);
            if (h >= 0 && l >= 0) {
                r += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        r += s[i];
    }
    return r;
}

std::string typeMediaPour(std::string_view chemin) {
    static const std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ico", "image/x-icon"},
        {".bin", "application/octet-stream"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    for (auto& [ext, type] : types)
        if (chemin.ends_with(ext)) return std::string(type);
    return "application/octet-stream";
}

std::optional<ActifResolu> resoudreActif(const TableEmbarquee& table, std::string_view cheminRequete) {
    std::string_view brut = cheminRequete;
    if (auto q = brut.find_first_of("?#"); q != std::string_view::npos) brut = brut.substr(0, q);
    if (!brut.empty() && brut.back() == '/') brut.remove_suffix(1);
    std::string chemin = decoderPourcent(brut);
    while (!chemin.empty() && chemin.front() == '/') chemin.erase(0, 1);
    auto servir = [&](const std::string& cle) -> std::optional<ActifResolu> {
        if (const auto* e = table.trouver(cle)) return ActifResolu{e, typeMediaPour(cle)};
        return std::nullopt;
    };
    if (chemin.empty()) return servir("/index.html");
    const std::string cle = "/" + chemin;
    if (auto r = servir(cle)) return r;
    if (aUneExtension(cle)) return std::nullopt;
    if (auto r = servir(cle + ".html")) return r;
    if (auto r = servir(cle + "/index.html")) return r;
    return servir("/index.html");
}

}  // namespace merivo
