import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { FenetresProvider, useFenetres, type ContexteFenetres } from '../services/fenetres';
import { coeurSimule } from '../../tests/coeur';
import { BearerTokenContextProvider, UnlockSessionContextProvider } from '../connexion/coffre';
import { ApercuPartageMinireseau, ApercuPartagePvAutonome, ApercuPartagePvChamp } from './apercus';
import { GroupePartage } from './GroupePartage';
import { AvisPartage, PartageContextProvider } from './partage';
import type { DemandePartage } from '../pont/commandes';

const nonLu = { avisLu: false, chargee: true, illisible: false, enAttente: 0 };

let fenetres: ContexteFenetres | null = null;
function Sonde() {
  fenetres = useFenetres();
  return null;
}

function monterAvis() {
  return render(
    <UnlockSessionContextProvider>
      <BearerTokenContextProvider>
        <PartageContextProvider>
          <FenetresProvider>
            <Sonde />
            <AvisPartage />
          </FenetresProvider>
        </PartageContextProvider>
      </BearerTokenContextProvider>
    </UnlockSessionContextProvider>,
  );
}

describe('avis de partage', () => {
  it('montré une fois, « J’ai compris » l’inscrit dans le cœur et le ferme pour de bon', async () => {
    const coeur = coeurSimule({ 'partage.etat': nonLu, 'partage.lireAvis': { ...nonLu, avisLu: true } });
    monterAvis();
    const avis = await screen.findByRole('dialog', { name: 'Partage des études' });
    expect(avis).toHaveTextContent('seulement la sous-préfecture, ou un point arrondi');
    await userEvent.click(within(avis).getByRole('button', { name: 'J’ai compris'.replace('’', "'") }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(coeur.appelsDe('partage.lireAvis')).toHaveLength(1);
  });

  it('fermé autrement, il disparaît pour l’exécution sans rien inscrire', async () => {
    const coeur = coeurSimule({ 'partage.etat': nonLu });
    monterAvis();
    await screen.findByRole('dialog');
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(coeur.appelsDe('partage.lireAvis')).toHaveLength(0);
  });

  it('jamais tant que le coffre est fermé ou la file pas encore chargée', async () => {
    const coeur = coeurSimule({
      'coffre.etat': { phase: 'lock', cleAcces: false, jetonCalage: false },
      'partage.etat': nonLu,
    });
    monterAvis();
    await waitFor(() => expect(coeur.appelsDe('partage.etat').length).toBeGreaterThan(0));
    expect(screen.queryByRole('dialog')).toBeNull();
    coeur.emettre('coffre.changement', { phase: 'unlocked', cleAcces: false, jetonCalage: false });
    coeur.emettre('partage.changement', { ...nonLu, chargee: false });
    expect(screen.queryByRole('dialog')).toBeNull();
    // Paramètres ouverts (premier démarrage) : l'avis attend leur fermeture.
    act(() => fenetres!.ouvrir('parametres'));
    coeur.emettre('partage.changement', nonLu);
    expect(screen.queryByRole('dialog')).toBeNull();
    act(() => fenetres!.fermer());
    expect(await screen.findByRole('dialog')).toBeInTheDocument();
  });
});

describe('section de partage', () => {
  it('la case rend la nouvelle valeur et la ligne dit ce qui se passera', async () => {
    const onConfidentielle = vi.fn();
    const onVoir = vi.fn();
    const { rerender } = render(<GroupePartage confidentielle={false} onConfidentielle={onConfidentielle} onVoir={onVoir} />);
    expect(screen.getByText('La fiche de cette étude est partagée à chaque enregistrement.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('checkbox', { name: 'Étude confidentielle' }));
    expect(onConfidentielle).toHaveBeenCalledWith(true);
    rerender(<GroupePartage confidentielle onConfidentielle={onConfidentielle} onVoir={onVoir} />);
    expect(screen.getByText('Cette étude reste sur ce poste.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Voir ce qui est partagé' }));
    expect(onVoir).toHaveBeenCalledOnce();
  });
});

const logiciel = { version: '1.1.0', enregistre_le: '2027-02-28' };
const pvAutonome: DemandePartage = {
  module: 'pv-autonome',
  format: 'pv-autonome@1',
  fiche: {
    logiciel,
    lieu: { point: { latitude_deg: 9.8, longitude_deg: -9.7 } },
    panneaux: { inclinaison_deg: 10, orientation_deg: 0, module_wc: 550 },
    ressource: null,
    appareils: [{ nom: 'Lampe', puissance_w: 10, heures_par_jour: 5, quantite: 4, moment: 'soir' }],
    systeme: { jours_autonomie: 2, batterie: 'plomb' },
    prix: { monnaie: 'GNF', kwc_installe: 9000000, kwh_batterie: 1, onduleur_par_kw: 1, kwh_evite: 1 },
    resultats: null,
  },
};

describe('aperçus', () => {
  it('une étude confidentielle ne montre que son paragraphe et la note de bas', () => {
    coeurSimule();
    render(<ApercuPartagePvAutonome ouverte onFermer={() => {}} demande={pvAutonome} confidentielle />);
    const fenetre = screen.getByRole('dialog', { name: 'Ce qui est partagé' });
    expect(within(fenetre).getByText(/Cette étude est confidentielle : aucune fiche ne part/)).toBeInTheDocument();
    expect(within(fenetre).getByText(/^Ne partent jamais/)).toBeInTheDocument();
    expect(within(fenetre).queryByRole('table')).toBeNull();
    expect(within(fenetre).queryByText('Lampe')).toBeNull();
  });

  it('installation autonome : point arrondi, appareils, prix et absence de résultat', () => {
    coeurSimule();
    render(<ApercuPartagePvAutonome ouverte onFermer={() => {}} demande={pvAutonome} confidentielle={false} />);
    expect(screen.getByText('9,8° N, 9,7° O')).toBeInTheDocument();
    expect(screen.getByText('10 W × 5,0 h × 4')).toBeInTheDocument();
    expect(screen.getByText('Soirée')).toBeInTheDocument();
    expect(screen.getByText(/^9.000.000 GNF$/)).toBeInTheDocument();
    expect(screen.getByText('Plomb')).toBeInTheDocument();
    expect(screen.getByText('Le dimensionnement n’a pas abouti : aucun résultat ne part.'.replace('’', "'"))).toBeInTheDocument();
    expect(screen.getByText('28/02/2027')).toBeInTheDocument();
  });

  it('champ PV : 0 décimale au-delà de 100, décimales adaptées en dessous, libellé inconnu tel quel', () => {
    coeurSimule();
    const demande: DemandePartage = {
      module: 'pv-champ',
      format: 'pv-champ@1',
      fiche: {
        logiciel,
        lieu: { sous_prefecture: 'GN00100101' },
        ressource: { mode: 'cale', version_base: 'tavik-gin-20260912' },
        plan: { inclinaison_deg: 12, orientation_deg: 0 },
        conditions: { kwc_cible: 50, t_min_c: 15, t_max_c: 40, hse_moyenne: null },
        module: {},
        onduleur: {},
        pertes: [{ cle: 'poussiere_rouge', fraction: 0.02 }],
        cablage: { materiau: 'cuivre', triphase: true },
        resultats: {
          modules_par_string: 18,
          modules_par_string_min: 14,
          modules_par_string_max: 20,
          fenetre_valide: true,
          nombre_strings: 5,
          strings_par_mppt: 1,
          nombre_onduleurs: 1,
          nombre_modules: 90,
          puissance_dc_kwc: 49.5,
          ratio_dc_ac: 0.5775,
          t_cellule_max_c: 70,
          verifications: [{ cle: 'tension_froid', valeur: 1065.49, limite: 1000, respecte: false, marge: -65 }],
          pr_reel: null,
          productible_annuel_kwh: null,
          productible_specifique_kwh_kwc: null,
          cables: [],
          protections: [],
        },
      },
    };
    render(<ApercuPartagePvChamp ouverte onFermer={() => {}} demande={demande} confidentielle={false} nomSousPrefecture="Boffa-Centre" />);
    expect(screen.getByText(/^1.065 \/ 1.000$/)).toBeInTheDocument();
    expect(screen.getByText('non conforme')).toBeInTheDocument();
    expect(screen.getByText('0,58')).toBeInTheDocument();
    expect(screen.getByText('poussiere_rouge')).toBeInTheDocument();
    expect(screen.getByText('Boffa-Centre')).toBeInTheDocument();
    expect(screen.getByText('14 à 20 modules')).toBeInTheDocument();
  });

  it('mini-réseau : la pointe d’un profil à égalité est la première heure ; sans calcul à jour, son paragraphe', () => {
    coeurSimule();
    const profil = Array.from({ length: 24 }, (_, h) => (h === 19 || h === 20 ? 3 : 1));
    const demande: DemandePartage = {
      module: 'minireseau',
      format: 'minireseau@1',
      fiche: {
        logiciel,
        lieu: null,
        ressource: null,
        champ: { pr: 0.8, convention_pr: 'tout_compris', inclinaison_deg: 10, degradation_annuelle: 0.005, plan_actif: false, orientation_deg: 0, albedo: 0.2 },
        charge: { postes: [{ nom: 'Moulin', energie_jour_kwh: 12, profil_24: profil }], facteurs_mensuels: [1, 1.1], croissance_annuelle: [1, 1.02, 1.04] },
        stockage: { eta_charge: 0.95, eta_decharge: 0.95, profondeur_decharge: 0.8, vieillissement_annuel: 0.02, puissance_charge_max_kw: null, puissance_decharge_max_kw: null },
        groupe: null,
        dimensionnement: { horizon_annees: 3, cible_lpsp: 0.05, cible_lpsp_puissance: null, grille_champ: { min: 40, max: 150, pas: 10 }, grille_stockage: { min: null, max: 1000, pas: 100 }, grille_auto: false },
        prix: { monnaie: 'GNF', cout_par_kwc: 900, cout_par_kwh_utile: 350, taux_actualisation: null, opex_annuel: null, capex_complement: null, annee_remplacement_stockage: null },
        resultats: null,
      },
    };
    render(<ApercuPartageMinireseau ouverte onFermer={() => {}} demande={demande} confidentielle={false} />);
    expect(screen.getByText('profil sur 24 h, pointe à 19 h')).toBeInTheDocument();
    expect(screen.getByText('aucun site posé')).toBeInTheDocument();
    expect(screen.getByText('40 à 150 kWc, pas 10')).toBeInTheDocument();
    expect(screen.getByText('×1,00 à ×1,04')).toBeInTheDocument();
    expect(screen.getByText('3 années')).toBeInTheDocument();
    expect(screen.getByText('3 ans')).toBeInTheDocument();
    expect(screen.getByText(/^Aucun calcul à jour/)).toBeInTheDocument();
    expect(screen.getByText(/^Ne partent jamais : le nom du site/)).toBeInTheDocument();
  });
});
