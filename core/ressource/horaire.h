#pragma once
// Fichiers horaires des mailles : un membre gzip par maille, 219 144 valeurs
// uint32 petit-boutistes (GHI × 100), contrôlés par longueur et SHA-256
// avant d'être décodés en `SerieHoraire`. Chaque maille n'est lue qu'une fois
// par exécution et sa série est partagée par tous les appelants.
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reference/base.h"
#include "ressource/types.h"

namespace merivo {

inline constexpr std::int64_t msParHeure = 3'600'000;

// Octets décompressés quand ils commencent par 1F 8B, sinon les mêmes octets.
// L'en-tête gzip doit être exactement celui des fichiers livrés, la fin du
// membre (CRC-32 et longueur) est vérifiée, et la sortie est plafonnée à
// `plafondOctets` : un contenu plus long est refusé au lieu d'être gonflé.
std::vector<std::uint8_t> decompresserSiGzip(std::span<const std::uint8_t> octets, std::size_t plafondOctets);

// SHA-256 en 64 caractères hexadécimaux minuscules.
std::string empreinteSha256(std::span<const std::uint8_t> octets);

// Contrôle (longueur, empreinte) et décode le contenu d'un fichier horaire.
SerieHoraire decoderSerieHoraire(std::span<const std::uint8_t> octets, const MailleHoraire& maille);

// Séries horaires par maille ("9;-8"), pour toute l'exécution : un
// chargement par maille, partagé par les appelants simultanés ; un
// chargement échoué est retiré pour que l'appel suivant recommence.
class CacheSeriesHoraires {
public:
    // Lecture d'un fichier incorporé ("/horaire/9_-8.bin") ; rien = absent.
    using Lecteur = std::function<std::optional<std::span<const std::uint8_t>>(std::string_view chemin)>;

    using Mailles = std::map<std::string, MailleHoraire, std::less<>>;
    CacheSeriesHoraires(const Mailles& mailles, Lecteur lecteur);

    // Bloque jusqu'à la fin du chargement ; lève ErreurSimple avec le
    // message du défaut.
    SerieHorairePartagee chargerSerieHoraire(const std::string& cle);

private:
    SerieHorairePartagee charger(const MailleHoraire& maille) const;

    const Mailles& mailles_;
    Lecteur lecteur_;
    std::mutex verrou_;
    std::map<std::string, std::shared_future<SerieHorairePartagee>, std::less<>> entrees_;
};

// Lecteur des fichiers horaires incorporés à l'exécutable.
CacheSeriesHoraires::Lecteur lecteurHoraireEmbarque();

}  // namespace merivo
