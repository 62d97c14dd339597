// Petite base de sous-préfectures pour les tests de la vue, et un faux cœur
// qui répond aux commandes de référence comme le vrai (forme des réponses).
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { definirTransport } from '../src/pont/pont';
import type { BaseSousPrefectures, SousPrefecture } from '../src/pont/commandes';

function sousPrefecture(pcode: string, nom: string, prefecture: string, region: string, ghi: number): SousPrefecture {
  return {
    pcode,
    nom,
    libelle: nom,
    prefecture,
    region,
    lat: 10.1941,
    lon: -14.1287,
    maille: '10;-15',
    pointCarte: { x: 77.2, y: 203.1 },
    ghiBrut: Array(12).fill(ghi),
    ghiCale: Array(12).fill(ghi - 0.1),
    moyenneBrute: ghi,
    moyenneCalee: ghi - 0.1,
    fractionDiffuse: 0.42,
    residuGhiP80Pct: 3.25,
    residuDniP80Pct: 8,
    confianceGhi: 'haute_confiance',
    confianceDni: 'haute_confiance',
    donneursGhi: [{ id: 'guinea-kankan', libelle: 'Kankan (Guinée)' }],
    donneursDni: [],
    ghiP50An: ghi,
    ghiP90An: ghi - 0.2,
    ghiMinAn: ghi - 0.4,
    ghiMaxAn: ghi + 0.3,
    temperatures: { froidC: 14.2, chaudC: 39.85 },
  };
}

// Trois régions ; « Éléphant » trié en français vient avant « Faranah »
// (par codes, « É » passerait après « Z »). Boké compte 30 sous-préfectures,
// assez pour les pages de 15 lignes.
export const sousPrefecturesEssai: SousPrefecture[] = [
  ...Array.from({ length: 30 }, (_, i) =>
    sousPrefecture(
      `GN001${String(i).padStart(5, '0')}`,
      `Boké ${String(i + 1).padStart(2, '0')}`,
      i < 20 ? 'Boké' : 'Boffa',
      'Boké',
      5 + i / 100,
    ),
  ),
  sousPrefecture('GN00300001', 'Zérékoré', 'Nzérékoré', 'Nzérékoré', 4.9),
  sousPrefecture('GN00300002', 'Éléphant', 'Nzérékoré', 'Nzérékoré', 4.8),
  { ...sousPrefecture('GN00200001', 'Faranah', 'Faranah', 'Faranah', 5.6), confianceGhi: 'incertitude_elevee' },
  sousPrefecture('GN00200002', 'Kankan', 'Faranah', 'Faranah', 5.7),
];

export const baseEssai: BaseSousPrefectures = {
  versionCalage: 'calage-essai-v1',
  dateDonnees: '2026-09-12',
  edition: 'base-sous-prefectures:calage-essai-v1:2026-09-12',
  libelleEdition: 'Base des sous-préfectures, calage-essai-v1, données du 12/09/2026',
  licence: 'Licence ouverte',
  limites: 'Limites administratives',
  source: 'NASA POWER',
  sourceHoraire: 'NASA POWER horaire',
  mailles: { '10;-15': { fournisseur: 'gin_boffa', libelleFournisseur: 'Boffa', libelle: '10° N, 15° O', orlenne: null } },
  sousPrefectures: sousPrefecturesEssai,
};

/** Un carré par sous-préfecture, côte à côte : un clic sur l'un ne touche que lui. */
export const geometrieEssai = {
  cadre: { lonMin: -15.08626, latMax: 12.67621, cosLat: 0.985004, echelle: 81.8159, largeur: 600, hauteur: 448.6 },
  pays: 'M0.0 0.0 600.0 0.0 600.0 448.6 0.0 448.6Z',
  prefectures: '',
  sousPrefectures: Object.fromEntries(
    sousPrefecturesEssai.map((sp, i) => [sp.pcode, `M${i * 10}.0 0.0 ${i * 10 + 9}.0 0.0 ${i * 10 + 9}.0 9.0Z`]),
  ),
  contourDomaine: 'M0.0,0.0 L1.0,0.0 L0.0,0.0 Z',
};

export type Reponse = (args: Record<string, unknown>) => unknown;

/**
 * Installe un faux cœur : les commandes de référence répondent depuis la base
 * d'essai (la recherche rend les noms qui contiennent le texte, du plus court au
 * plus long, pour qu'un ordre de pertinence se distingue de l'ordre
 * alphabétique) ; `autres` répond aux autres commandes, ou remplace l'une de celles-ci. Rend le journal
 * des commandes reçues.
 */
export function installerFauxCoeur(autres: Record<string, Reponse> = {}) {
  const journal: { commande: string; args: Record<string, unknown> }[] = [];
  definirTransport({
    envoyer: async (texte) => {
      const { commande, args } = JSON.parse(texte) as { commande: string; args: Record<string, unknown> };
      journal.push({ commande, args });
      try {
        let ok: unknown;
        if (autres[commande]) ok = await autres[commande](args);
        else if (commande === 'reference.base') ok = baseEssai;
        else if (commande === 'reference.geometrie') ok = geometrieEssai;
        else if (commande === 'reference.rechercher') {
          const q = String(args.requete).toLowerCase();
          ok = sousPrefecturesEssai
            .filter((sp) => sp.nom.toLowerCase().includes(q))
            .sort((a, b) => a.nom.length - b.nom.length)
            .slice(0, Number(args.n ?? 8))
            .map((sp) => sp.pcode);
        } else throw new Error(`commande inconnue : ${commande}`);
        return JSON.stringify({ ok });
      } catch (e) {
        return JSON.stringify({ erreur: { type: 'ErreurSimple', message: (e as Error).message } });
      }
    },
  });
  return journal;
}

export function nouveauClient() {
  return new QueryClient({ defaultOptions: { queries: { retry: false } } });
}

export function AvecRequetes({ client, children }: { client: QueryClient; children?: ReactNode }) {
  return <QueryClientProvider client={client}>{children}</QueryClientProvider>;
}
