#pragma once
// Analyse d'un texte de ressource, faite une fois par texte : lecture,
// empreinte du bloc de ressource, identité du site servi. Une modification de
// l'étude ne relit jamais les 8 Mo du texte ni ne resérialise ses séries : elle
// reprend cette analyse.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "etudes/etude_minireseau.h"
#include "ressource/types.h"

namespace merivo {

class CacheCapsules;

// SHA-256 (hexadécimal) du JSON canonique de {ressource, corrections}, écrit
// au fil de l'eau : les séries horaires ne deviennent jamais un arbre JSON.
std::string empreinteRessource(const RessourceFichier& ressource, const CorrectionsRessource& corrections);

// Le site que disent les métadonnées d'un fichier : une sous-préfecture de la
// base quand le code de sa climatologie en nomme une et que son édition est
// celle de la base, sinon le point de son identité.
std::optional<CleSite> identiteDuFichier(const FichierRessource& fichier);

// Lit le texte (ou reprend l'analyse d'un texte déjà analysé : même poignée,
// même analyse). Ne lève jamais : un texte illisible donne une analyse sans
// fichier, avec le message du lecteur.
std::shared_ptr<const AnalyseRessource> analyserTexte(const std::shared_ptr<const std::string>& texte);

// L'analyse d'une capsule synthétisée depuis la base, sans en écrire le
// texte : ses séries restent celles du cache des mailles, sans copie. La même
// tant qu'une étude la tient.
std::shared_ptr<const AnalyseRessource> analyserCapsule(CacheCapsules& capsules, std::string_view poignee);

// Un texte de ressource avec son analyse, servi pour `servi` (ou pour le site
// que disent ses métadonnées).
FichierTavik fichierTavik(std::shared_ptr<const std::string> texte, std::optional<CleSite> servi = std::nullopt);

}  // namespace merivo
