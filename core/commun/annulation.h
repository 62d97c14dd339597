#pragma once
// Annulation des travaux longs (calcul du mini-réseau, simulation PV) : un
// seul jeton, `std::stop_token`, consulté entre les étapes et dans les
// boucles longues, et une seule exception pour remonter jusqu'à celui qui a
// lancé le travail. Une annulation n'est pas un refus : l'appelant la
// rattrape avant les erreurs pour répondre « annulé » plutôt qu'un message.
#include <exception>
#include <stop_token>

namespace merivo {

class CalculAnnule : public std::exception {
public:
    const char* what() const noexcept override { return "calcul annulé"; }
};

inline void verifierAnnulation(const std::stop_token& jeton) {
    if (jeton.stop_requested()) throw CalculAnnule();
}

}  // namespace merivo
