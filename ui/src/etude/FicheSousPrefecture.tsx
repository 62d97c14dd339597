// Fiche d'une sous-préfecture de la base : ce que l'utilisateur doit savoir
// pour la choisir (situation, ensoleillement, confiance du calage, sources).
import { BulleAide } from '../kit/BulleAide';
import { ListeDefinitions, type LigneDefinition } from '../kit/Definitions';
import { useBaseReference, dateBaseFr } from '../reference/base';
import { espaceInsecable, formaterAvecUnite, formaterNombre } from '../texte/format';
import { useTraduction } from '../texte/catalogue';
import { SousSection } from './formulaire';
import { formaterUneDecimale, texteCoordonnee } from './nombres';
import type { SousPrefecture } from '../pont/commandes';

export const lettresMois = ['J', 'F', 'M', 'A', 'M', 'J', 'J', 'A', 'S', 'O', 'N', 'D'] as const;

const uniteGhi = 'kWh/m²/j';

/** « Haute » pour un calage de haute confiance, sinon « Incertitude élevée » en rouge. */
export function TexteConfiance({ confiance }: { confiance: string }) {
  const t = useTraduction('etudes');
  return confiance === 'haute_confiance' ? (
    <>{t('sous_prefecture.confiance_haute')}</>
  ) : (
    <span className="text-err">{t('sous_prefecture.confiance_incertaine')}</span>
  );
}

export function FicheSousPrefecture({ sp }: { sp: SousPrefecture }) {
  const t = useTraduction('etudes');
  const base = useBaseReference().data;
  const ghi = (v: number) => formaterAvecUnite(v, uniteGhi, 2);
  const orlenne = base?.mailles[sp.maille]?.orlenne;
  const principales: LigneDefinition[] = [
    { cle: 'lieu', libelle: t('sous_prefecture.fiche_lieu'), valeur: `${sp.prefecture}, ${sp.region}` },
    {
      cle: 'point',
      libelle: t('sous_prefecture.fiche_point'),
      valeur: `${texteCoordonnee(sp.lat, 'N', 'S', 4)}, ${texteCoordonnee(sp.lon, 'E', 'O', 4)}`,
    },
    { cle: 'brut', libelle: t('sous_prefecture.fiche_ghi_brut'), valeur: ghi(sp.moyenneBrute) },
    { cle: 'cale', libelle: t('sous_prefecture.fiche_ghi_cale'), valeur: ghi(sp.moyenneCalee) },
    {
      cle: 'diffuse',
      libelle: (
        <span className="inline-flex items-center">
          {t('sous_prefecture.fiche_diffuse')}
          <BulleAide texte={t('sous_prefecture.fiche_diffuse_detail')} enLigne />
        </span>
      ),
      valeur: formaterNombre(sp.fractionDiffuse, 2),
    },
    { cle: 'confiance', libelle: t('sous_prefecture.fiche_confiance'), valeur: <TexteConfiance confiance={sp.confianceGhi} /> },
    {
      cle: 'ecart',
      libelle: t('sous_prefecture.fiche_ecart'),
      valeur: `±${espaceInsecable}${formaterUneDecimale(sp.residuGhiP80Pct)}${espaceInsecable}%`,
    },
  ];
  const variabilite: LigneDefinition[] = [
    { cle: 'p50', libelle: t('sous_prefecture.fiche_p50'), valeur: ghi(sp.ghiP50An) },
    { cle: 'p90', libelle: t('sous_prefecture.fiche_p90'), valeur: ghi(sp.ghiP90An) },
    { cle: 'min', libelle: t('sous_prefecture.fiche_min'), valeur: ghi(sp.ghiMinAn) },
    { cle: 'max', libelle: t('sous_prefecture.fiche_max'), valeur: ghi(sp.ghiMaxAn) },
  ];
  const temperatures: LigneDefinition[] = [
    { cle: 'froid', libelle: t('sous_prefecture.fiche_froid'), valeur: formaterAvecUnite(sp.temperatures.froidC, '°C', 1) },
    { cle: 'chaud', libelle: t('sous_prefecture.fiche_chaud'), valeur: formaterAvecUnite(sp.temperatures.chaudC, '°C', 1) },
  ];
  const sources: LigneDefinition[] = [
    {
      cle: 'stations',
      libelle: t('sous_prefecture.fiche_stations_ghi'),
      valeur: sp.donneursGhi.map((d) => d.libelle).join(', '),
    },
    {
      cle: 'source',
      libelle: t('sous_prefecture.fiche_source'),
      valeur: base
        ? t('sous_prefecture.fiche_source_valeur', {
            source: base.source,
            version: base.versionCalage,
            date: dateBaseFr(base.dateDonnees),
          })
        : '',
    },
    {
      cle: 'horaire',
      libelle: t('sous_prefecture.fiche_horaire'),
      // La base dit elle-même ce que sont ses séries horaires.
      valeur: base
        ? orlenne
          ? t('sous_prefecture.fiche_horaire_orlenne', { orlenne, source: base.sourceHoraire })
          : t('sous_prefecture.fiche_horaire_hors_orlenne', { source: base.sourceHoraire })
        : '',
    },
    { cle: 'licence', libelle: t('sous_prefecture.fiche_licence'), valeur: base ? `${base.licence}. ${base.limites}.` : '' },
  ];
  return (
    <div className="flex flex-col gap-[0.75rem]" data-fiche={sp.pcode}>
      <ListeDefinitions lignes={principales} />
      <SousSection titre={t('sous_prefecture.fiche_variabilite')}>
        <ListeDefinitions lignes={variabilite} />
      </SousSection>
      <SousSection titre={t('sous_prefecture.fiche_temperatures')}>
        <ListeDefinitions lignes={temperatures} />
      </SousSection>
      <SousSection titre={t('sous_prefecture.fiche_mensuel')}>
        <div className="overflow-x-auto">
          <table className="w-full border-collapse text-legende">
            <thead>
              <tr>
                <th />
                {lettresMois.map((m, i) => (
                  <th key={i} scope="col" className="px-[2px] text-right font-medium text-muted-foreground">
                    {m}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {(
                [
                  ['brut', t('sous_prefecture.fiche_brut'), sp.ghiBrut],
                  ['cale', t('sous_prefecture.fiche_cale'), sp.ghiCale],
                ] as const
              ).map(([cle, libelle, valeurs]) => (
                <tr key={cle} className="border-t border-filet">
                  <th scope="row" className="pr-[0.375rem] text-left font-normal text-muted-foreground">
                    {libelle}
                  </th>
                  {valeurs.map((v, i) => (
                    <td key={i} className="px-[2px] py-[0.25rem] text-right">
                      {formaterNombre(v, 2)}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </SousSection>
      <div className="border-t border-filet">
        <ListeDefinitions lignes={sources} />
      </div>
    </div>
  );
}
