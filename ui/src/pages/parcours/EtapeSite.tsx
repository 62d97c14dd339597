// Étape du site, qui tient aussi la ressource : identité à gauche (choix de
// sous-préfecture, nom, monnaie, point posé), carte de ressource à droite,
// inspecteur en panneau latéral.
import { useState, type ReactNode } from 'react';
import { ChoixSousPrefecture } from '../../etude/ChoixSousPrefecture';
import { FicheSousPrefecture } from '../../etude/FicheSousPrefecture';
import { classeChamp, classeSelect, LigneChamp, SectionRepliable, SectionSaisie, VerdictRefus } from '../../etude/formulaire';
import { nombreDepuisTexte, pointSurLeGlobe, texteDecimal } from '../../etude/nombres';
import { ResumeRessource } from '../../etude/ressource/ResumeRessource';
import { useCapsulePoint, useCapsuleSousPrefecture, useVerdictCouverture } from '../../etude/requetesSite';
import type { DemandeResumeRessource } from '../../pont/commandes';
import { texteErreur } from '../../pont/pont';
import { CouvertureCalage } from '../../etude/ressource/CouvertureCalage';
import { InspecteurClimatologie } from '../../etude/ressource/InspecteurClimatologie';
import { Bouton } from '../../kit/Bouton';
import { fusionnerClasses } from '../../kit/classes';
import { useBaseReference } from '../../reference/base';
import { useTraduction } from '../../texte/catalogue';
import { etudeDe, useCatalogueParcours, type ProprietesEtape, refusTenu } from './commun';
import { PanneauProvenance } from './PanneauProvenance';

/**
 * `partage` : le groupe du partage (case de confidentialité et aperçu), que
 * la page pose sous l'identité du site quand le partage est branché.
 */
export function EtapeSite({ p, ip, partage }: ProprietesEtape & { partage?: ReactNode }) {
  const t = useTraduction('etudes');
  const e = etudeDe(p);
  const base = useBaseReference();
  const catalogue = useCatalogueParcours();
  const [lat, definirLat] = useState(() => texteDecimal(e.site.latitudeDeg));
  const [lon, definirLon] = useState(() => texteDecimal(e.site.longitudeDeg));
  const [nom, definirNom] = useState<string | null>(null);
  const [inspecteur, definirInspecteur] = useState(false);

  const choix = e.ressource.sousPrefecture;
  const sp = choix ? base.data?.sousPrefectures.find((s) => s.pcode === choix.pcode) ?? null : null;
  const latLue = nombreDepuisTexte(lat);
  const lonLue = nombreDepuisTexte(lon);
  const [refusPoint, definirRefusPoint] = useState<string | null>(null);
  const refusSite = refusPoint ?? refusTenu(p, 'site.latitudeDeg') ?? refusTenu(p, 'site.longitudeDeg');
  const pose = e.site.latitudeDeg !== null && e.site.longitudeDeg !== null;
  const memePoint = latLue === e.site.latitudeDeg && lonLue === e.site.longitudeDeg;
  const point = pose ? { latitudeDeg: e.site.latitudeDeg!, longitudeDeg: e.site.longitudeDeg! } : null;

  // La poignée du fichier servi, pour l'inspecteur et la carte d'un point,
  // par les requêtes partagées du site : le cœur garde ses capsules, la
  // demande ne refait pas le travail. Rien n'est demandé tant que la
  // résolution de l'étude n'a pas servi ce site.
  const sert = p.ressource.sertLeSite;
  const capsuleBase = useCapsuleSousPrefecture(sert && choix ? sp : null, choix?.calee ?? false);
  const capsulePoint = useCapsulePoint(sert && !choix ? point : null);
  const poignee = (choix ? capsuleBase.data : capsulePoint.data)?.poignee ?? null;
  // Sur la route du serveur, la carte montre la couverture du verdict du point
  // et, à défaut d'une erreur du fichier, celle du verdict.
  const verdict = useVerdictCouverture(!choix ? point : null);
  // « Résolution… », bouton grisé, le temps que le verdict du point se lise ;
  // pas pendant toute la résolution du fichier et ses reprises.
  const enResolution = verdict.isFetching;
  const climatologie = p.ressource.contenu.climatologie;

  // Sur les deux routes, la carte dit ce que fait le fichier de ressource de
  // l'étude (établissement, échec) et le mode de l'étude : une
  // sous-préfecture montre les chiffres de la base, mais pas avant que son
  // fichier soit établi, ni sans dire qu'il a échoué.
  const etatFichier = { mode: p.ressource.mode, enCours: p.ressource.enCours, erreur: p.ressource.erreur?.message ?? null };
  const demandeCarte: DemandeResumeRessource = choix
    ? { pcode: choix.pcode, calee: choix.calee, ...etatFichier }
    : point
      ? {
          ...point,
          ...(Array.isArray(climatologie) ? { valeurs: climatologie as number[] } : {}),
          ...etatFichier,
          couverture: verdict.data?.couverture ?? null,
          erreur: etatFichier.erreur ?? (verdict.isError ? texteErreur(verdict.error) : null),
        }
      : {};

  return (
    <div className="flex items-start gap-[1rem]" data-etape="site">
      {/* L'inspecteur ouvert prend la place de la seconde colonne : identité et ressource s'empilent. */}
      <div
        className={fusionnerClasses(
          'grid min-w-0 flex-1 gap-[1rem]',
          !inspecteur && 'min-[1100px]:grid-cols-[minmax(0,1fr)_minmax(0,26rem)]',
        )}
      >
        <div className="min-w-0">
          <SectionSaisie titre={t('parcours.site_identite_titre')} aide={t('parcours.site_identite_aide')}>
            <ChoixSousPrefecture
              choisie={sp}
              cale={choix?.calee ?? false}
              onChoisir={(s) => {
                definirLat(texteDecimal(s.lat));
                definirLon(texteDecimal(s.lon));
                ip.intention('choisirSousPrefecture', { pcode: s.pcode });
              }}
              onCaler={(calee) => choix && ip.modifier('ressource.sousPrefecture', { pcode: choix.pcode, calee })}
            />
            <LigneChamp libelle={t('parcours.site_champ_nom')}>
              {(id) => (
                <input
                  id={id}
                  type="text"
                  className={`${classeChamp} w-full max-w-[22rem]`}
                  placeholder={t('nouvelle.champ_nom_placeholder')}
                  value={nom ?? e.site.nom}
                  onFocus={() => definirNom(e.site.nom)}
                  onChange={(ev) => {
                    definirNom(ev.target.value);
                    ip.modifier('site.nom', ev.target.value);
                  }}
                  onBlur={() => definirNom(null)}
                  data-champ="site.nom"
                />
              )}
            </LigneChamp>
            <LigneChamp libelle={t('parcours.site_monnaie')} aide={t('parcours.site_monnaie_aide')}>
              {(id) => (
                <select
                  id={id}
                  className={`${classeSelect} w-[7rem]`}
                  value={e.monnaie}
                  onChange={(ev) => ip.intention('choisirMonnaie', { monnaie: ev.target.value })}
                  data-champ="monnaie"
                >
                  {(catalogue.data?.monnaies ?? [e.monnaie]).map((m) => (
                    <option key={m} value={m}>
                      {m}
                    </option>
                  ))}
                </select>
              )}
            </LigneChamp>
            <LigneChamp libelle={t('parcours.site_champ_lat')}>
              {(id) => (
                <input id={id} type="text" inputMode="decimal" className={`${classeChamp} w-[9rem] text-right`} placeholder="9,8459"
                  value={lat} onChange={(ev) => definirLat(ev.target.value)} data-champ="site.latitudeDeg" />
              )}
            </LigneChamp>
            <LigneChamp libelle={t('parcours.site_champ_lon')}>
              {(id) => (
                <input id={id} type="text" inputMode="decimal" className={`${classeChamp} w-[9rem] text-right`} placeholder="-9,7115"
                  value={lon} onChange={(ev) => definirLon(ev.target.value)} data-champ="site.longitudeDeg" />
              )}
            </LigneChamp>
            {refusSite && (
              <div className="pl-[calc(168px+0.75rem)]" data-refus="">
                <VerdictRefus verdict={{ faute: refusSite }} />
              </div>
            )}
            <div className="pl-[calc(168px+0.75rem)]">
              <Bouton
                disabled={!pointSurLeGlobe(latLue, lonLue) || enResolution || memePoint}
                onClick={() =>
                  void ip.intention('poserPoint', { latitudeDeg: latLue, longitudeDeg: lonLue }).then((r) => definirRefusPoint(r ? r.refus : null))
                }
                data-action="poser-point"
              >
                {enResolution ? t('parcours.site_poser_en_cours') : pose ? t('parcours.site_reposer') : t('parcours.site_poser')}
              </Bouton>
            </div>
            {partage}
          </SectionSaisie>
        </div>
        <div className="flex min-w-0 flex-col gap-[1rem]">
          <ResumeRessource demande={demandeCarte} surDetail={() => definirInspecteur(true)} />
          {sp ? (
            <SectionRepliable titre={t('sous_prefecture.fiche_titre')}>
              <FicheSousPrefecture sp={sp} />
            </SectionRepliable>
          ) : (
            point && (
              <SectionRepliable titre={t('parcours.ressource_couverture')}>
                <CouvertureCalage point={point} />
              </SectionRepliable>
            )
          )}
        </div>
      </div>
      <InspecteurClimatologie
        ouvert={inspecteur}
        fermer={() => definirInspecteur(false)}
        poignee={poignee}
        provenance={<PanneauProvenance p={p} />}
      />
    </div>
  );
}
