#include "etudes/garde_fermeture.h"

#include "texte/traduction.h"

namespace merivo {

using Decision = GardeFermetureFenetre::Decision;

Decision GardeFermetureFenetre::demandeFermeture() {
    // Une attente ou une question en cours : la fermeture redemandée ne
    // relance pas le délai, sinon des clics répétés sur la croix
    // repousseraient la question sans fin.
    if (etat_ == Etat::attenteVue || etat_ == Etat::question) return Decision::rien;
    // Au repos, ou « Enregistrer » promis à une vue toujours muette : la
    // personne redemande, la vue a une nouvelle chance de valider.
    etat_ = Etat::attenteVue;
    ++numero_;
    return Decision::viderSaisies;
}

Decision GardeFermetureFenetre::saisiesVidees() {
    switch (etat_) {
        case Etat::attenteVue:
            etat_ = Etat::repos;
            return Decision::juger;
        case Etat::question:
            // La question reste posée : elle ne disparaît pas sous le pointeur
            // de la personne. Son choix jugera sur l'état validé.
            vueARepondu_ = true;
            return Decision::rien;
        case Etat::enregistrementPromis:
            etat_ = Etat::repos;
            return Decision::jugerEtEnregistrer;
        case Etat::repos:
            break;  // réponse tardive à une fermeture annulée
    }
    return Decision::rien;
}

Decision GardeFermetureFenetre::delaiEcoule(unsigned numero) {
    if (etat_ != Etat::attenteVue || numero != numero_) return Decision::rien;
    etat_ = Etat::question;
    vueARepondu_ = false;
    return Decision::poserQuestion;
}

Decision GardeFermetureFenetre::choix(ChoixFermeture choix) {
    if (etat_ != Etat::question) return Decision::rien;
    switch (choix) {
        case ChoixFermeture::annuler:
            etat_ = Etat::repos;
            return Decision::rien;
        case ChoixFermeture::nePasEnregistrer:
            etat_ = Etat::repos;
            return Decision::detruire;
        case ChoixFermeture::enregistrer:
            // Enregistrer passe par la vue (nom, dossier, remplacement) : sans
            // sa réponse, l'enregistrement attend qu'elle ait validé ses
            // saisies, pour que la valeur tapée parte avec l'étude.
            if (vueARepondu_) {
                etat_ = Etat::repos;
                return Decision::jugerEtEnregistrer;
            }
            etat_ = Etat::enregistrementPromis;
            return Decision::rien;
    }
    return Decision::rien;
}

QuestionFermeture questionFermeture(const std::vector<EtudeAEnregistrer>& etudes) {
    static const Traducteur t(catalogueFr());
    // Les mêmes noms que la question de la vue.
    const auto nommer = [](const EtudeAEnregistrer& e, bool dansLaListe) {
        const std::string nom = e.nom.empty() ? t(dansLaListe ? "fermeture.sans_nom_liste" : "fermeture.sans_nom")
                                              : t("fermeture.nommee", {{"nom", e.nom}});
        return t("fermeture.etude", {{"nom", nom}, {"module", t(cleLibelleModule(e.module))}});
    };
    std::string texte;
    if (etudes.size() == 1) texte = t("fermeture.une", {{"etude", nommer(etudes.front(), false)}});
    if (etudes.size() > 1) {
        texte = t("fermeture.plusieurs");
        for (const auto& e : etudes) texte += "\n• " + nommer(e, true);
    }
    if (!texte.empty()) texte += "\n\n";
    texte += t("fermeture.sans_reponse");
    return {t("fermeture.titre"), texte, {t("modale.annuler"), t("fermeture.ne_pas_enregistrer"), t("fermeture.enregistrer")}};
}

}  // namespace merivo
