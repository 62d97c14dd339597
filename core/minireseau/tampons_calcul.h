#pragma once
// Les grandes séries d'un calcul (éclairement du site, production, charges,
// flux du relevé : quelques dizaines de séries de la longueur de
// l'enregistrement), gardées par qui lance les calculs pour le suivant. Un
// calcul qui les retrouve n'alloue ni ne remet à zéro plusieurs Mo, et ne
// prend aucun défaut de page : sous la pression mémoire d'autres programmes,
// c'est chaque première écriture qui coûtait.
//
// Un seul calcul à la fois s'en sert : le calcul tient `verrou` du début à la
// fin, un second attend.
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "minireseau/charge.h"
#include "minireseau/releve.h"

namespace merivo {

struct TamponsCalcul {
    std::mutex verrou;

    // Éclairement du site (au plan des panneaux quand l'étude en donne un)
    // des deux enregistrements (un seul quand ils sont la même séquence).
    std::vector<double> ghiContraignant, ghiType;
    std::vector<double> pvParKwc;
    std::vector<SerieCharge> chargesEchelle;  // dans l'ordre des échelles balayées
    SerieCharge chargeAnnee1;
    std::vector<double> pvRetenue;
    std::vector<double> pvBilan[2];
    SerieCharge chargeBilan[2];
    FluxReleve flux;

    // `v` à la taille `n` ; sa mémoire et son contenu restent quand la
    // taille ne change pas.
    static std::span<double> serie(std::vector<double>& v, std::size_t n) {
        if (v.size() != n) v.resize(n);
        return v;
    }
};

}  // namespace merivo
