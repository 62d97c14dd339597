// Étape du groupe électrogène de secours et sa bibliothèque de facteurs
// d'émission sourcés.
import { useRef, useState, type KeyboardEvent } from 'react';
import { ChampNombre, ChampNombreNullable, SectionSaisie, SousSection, VerdictRefus } from '../../etude/formulaire';
import { Bouton } from '../../kit/Bouton';
import { BulleAide } from '../../kit/BulleAide';
import { CadreFenetre } from '../../kit/CadreFenetre';
import { fusionnerClasses } from '../../kit/classes';
import { formaterNombre } from '../../texte/format';
import { useTraduction } from '../../texte/catalogue';
import { etudeDe, useCatalogueParcours, type ProprietesEtape, refusTenu } from './commun';
import type { FacteurEmission } from '../../pont/commandes';

const clesPerimetre: Record<string, string> = {
  combustion_co2: 'parcours.biblio_perimetre_combustion_co2',
  combustion_co2e: 'parcours.biblio_perimetre_combustion_co2e',
  amont_combustion_co2e: 'parcours.biblio_perimetre_amont',
};

export function BibliothequeFacteurs({
  ouverte,
  fermer,
  choisir,
  source,
}: {
  ouverte: boolean;
  fermer: () => void;
  choisir: (f: FacteurEmission) => void;
  source: string | null;
}) {
  if (!ouverte) return null;
  // Montée à chaque ouverture : la sélection repart de la source tracée.
  return <FenetreBibliotheque fermer={fermer} choisir={choisir} source={source} />;
}

function FenetreBibliotheque({ fermer, choisir, source }: { fermer: () => void; choisir: (f: FacteurEmission) => void; source: string | null }) {
  const t = useTraduction('etudes');
  const tc = useTraduction();
  const entrees = useCatalogueParcours().data?.bibliothequeFacteursEmission ?? [];
  const [choixIndice, definirIndice] = useState<number | null>(null);
  const tableau = useRef<HTMLTableElement>(null);
  const tracee = entrees.findIndex((f) => f.libelle === source);
  const indice = choixIndice ?? (tracee >= 0 ? tracee : entrees.length > 0 ? 0 : null);
  const selection = indice !== null ? entrees[indice] : undefined;
  const perimetre = (f: FacteurEmission) => t(clesPerimetre[f.perimetre] ?? f.perimetre);
  const surTouche = (e: KeyboardEvent) => {
    if (indice === null) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      definirIndice(Math.min(entrees.length - 1, Math.max(0, indice + (e.key === 'ArrowDown' ? 1 : -1))));
    } else if (e.key === 'Enter' && selection) {
      e.preventDefault();
      choisir(selection);
    }
  };
  return (
    <CadreFenetre
      ouverte
      onFermer={fermer}
      titre={t('parcours.biblio_titre')}
      sousTitre={t('parcours.biblio_sous_titre')}
      largeur="min(760px, 92vw)"
      actions={
        <>
          <Bouton onClick={fermer}>{tc('modale.annuler')}</Bouton>
          <Bouton variante="principal" disabled={!selection} onClick={() => selection && choisir(selection)} data-action="utiliser-facteur">
            {t('parcours.biblio_utiliser')}
          </Bouton>
        </>
      }
    >
      <table
        ref={tableau}
        tabIndex={0}
        onKeyDown={surTouche}
        aria-label={t('parcours.biblio_titre')}
        className="w-full border-collapse text-note outline-none focus-visible:ring-2 focus-visible:ring-ring"
        data-bibliotheque=""
      >
        <thead>
          <tr className="border-b border-border text-left">
            <th className="py-[0.375rem] font-medium">{t('parcours.biblio_col_facteur')}</th>
            <th className="py-[0.375rem] font-medium">{t('parcours.biblio_col_perimetre')}</th>
            <th className="py-[0.375rem] text-right font-medium">{t('parcours.biblio_col_valeur')}</th>
          </tr>
        </thead>
        <tbody>
          {entrees.map((f, i) => (
            <tr
              key={f.id}
              aria-selected={i === indice}
              onClick={() => definirIndice(i)}
              onDoubleClick={() => choisir(f)}
              className={fusionnerClasses('cursor-default border-b border-filet', i === indice && 'bg-primary-clair')}
            >
              <td className="px-[0.25rem] py-[0.375rem]">{f.libelle}</td>
              <td className="px-[0.25rem] py-[0.375rem] text-muted-foreground">{perimetre(f)}</td>
              <td className="px-[0.25rem] py-[0.375rem] text-right tabular-nums">{formaterNombre(f.valeurKgParL, 2)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {selection && (
        <div className="mt-[0.75rem] flex flex-col gap-[0.25rem] text-note">
          <p className="m-0 font-medium">{selection.libelle}</p>
          {(
            [
              ['parcours.biblio_fiche_valeur', `${formaterNombre(selection.valeurKgParL, 3)} kg/L, ${perimetre(selection)}`],
              ['parcours.biblio_fiche_source', selection.source],
              ['parcours.biblio_fiche_reference', selection.reference],
              ['parcours.biblio_fiche_lecture', selection.note],
            ] as const
          ).map(([cle, texte]) => (
            <p key={cle} className="m-0 grid grid-cols-[7rem_1fr] gap-[0.5rem]">
              <span className="text-muted-foreground">{t(cle)}</span>
              <span>{texte}</span>
            </p>
          ))}
        </div>
      )}
    </CadreFenetre>
  );
}

export function EtapeGroupe({ p, ip }: ProprietesEtape) {
  const t = useTraduction('etudes');
  const e = etudeDe(p);
  const g = e.groupe;
  const [bibliotheque, definirBibliotheque] = useState(false);
  const kw = t('parcours.groupe_unite_kw');
  const lh = t('parcours.groupe_unite_lh');
  return (
    <div className="max-w-[860px]" data-etape="groupe">
      <SectionSaisie titre={t('parcours.groupe_titre')} aide={t('parcours.groupe_aide')}>
        {!g ? (
          <>
            <p className="m-0 text-note text-muted-foreground">{t('parcours.groupe_absent_texte')}</p>
            <div>
              <Bouton variante="principal" onClick={() => ip.intention('ajouterGroupe')} data-action="ajouter-groupe">
                {t('parcours.groupe_ajouter')}
              </Bouton>
            </div>
          </>
        ) : (
          <>
            <ChampNombreNullable libelle={t('parcours.groupe_puissance')} aide={t('parcours.groupe_puissance_aide')} unite={kw}
              decimales={0} valeur={g.puissanceKw} refus={refusTenu(p, 'groupe.puissanceKw')} onCommit={(v) => ip.modifier('groupe.puissanceKw', v)} />
            <ChampNombre libelle={t('parcours.groupe_charge_minimale')} aide={t('parcours.groupe_charge_minimale_aide')}
              detail={t('parcours.groupe_charge_minimale_aide_detail')} decimales={2} valeur={g.chargeMinimale}
              refus={refusTenu(p, 'groupe.chargeMinimale')} onCommit={(v) => ip.modifier('groupe.chargeMinimale', v)} />
            <ChampNombre libelle={t('parcours.groupe_disponibilite')} aide={t('parcours.groupe_disponibilite_aide')}
              detail={t('parcours.groupe_disponibilite_aide_detail')} decimales={2} valeur={g.disponibilite}
              refus={refusTenu(p, 'groupe.disponibilite')} onCommit={(v) => ip.modifier('groupe.disponibilite', v)} />
            <SousSection
              titre={
                <span className="inline-flex items-center">
                  {t('parcours.groupe_carburant_titre')}
                  <BulleAide texte={`${t('parcours.groupe_carburant_aide')} ${t('parcours.groupe_carburant_aide_detail')}`} enLigne />
                </span>
              }
            >
              <ChampNombreNullable libelle={t('parcours.groupe_conso_demi')} aide={t('parcours.groupe_conso_demi_aide')} unite={lh}
                decimales={1} valeur={g.consoDemiChargeLh ?? null} refus={refusTenu(p, 'groupe.consoDemiChargeLh')} onCommit={(v) => ip.modifier('groupe.consoDemiChargeLh', v)} />
              <ChampNombreNullable libelle={t('parcours.groupe_conso_pleine')} aide={t('parcours.groupe_conso_pleine_aide')} unite={lh}
                decimales={1} valeur={g.consoPleineChargeLh ?? null} refus={refusTenu(p, 'groupe.consoPleineChargeLh')} onCommit={(v) => ip.modifier('groupe.consoPleineChargeLh', v)} />
              <ChampNombreNullable libelle={t('parcours.groupe_prix_litre')} aide={t('parcours.groupe_prix_litre_aide')}
                unite={`${e.monnaie}/L`} decimales={2} valeur={g.prixLitreCarburant ?? null}
                refus={refusTenu(p, 'groupe.prixLitreCarburant')} onCommit={(v) => ip.modifier('groupe.prixLitreCarburant', v)} />
              <ChampNombreNullable libelle={t('parcours.groupe_facteur_emission')} aide={t('parcours.groupe_facteur_emission_aide')}
                unite={t('parcours.groupe_unite_kg_l')} decimales={2} valeur={g.facteurEmissionKgParL ?? null}
                refus={refusTenu(p, 'groupe.facteurEmissionKgParL')} onCommit={(v) => ip.intention('saisirFacteurEmission', { valeur: v })} />
              <div className="flex flex-wrap items-center gap-[0.75rem] pl-[calc(168px+0.75rem)]">
                <Bouton taille="compacte" onClick={() => definirBibliotheque(true)} data-action="bibliotheque">
                  {t('parcours.biblio_ouvrir')}
                </Bouton>
              </div>
              {g.facteurEmissionSource && (
                <p className="m-0 text-note text-muted-foreground" data-source-tracee="">
                  {t('parcours.biblio_source_tracee', { source: g.facteurEmissionSource })}
                </p>
              )}
            </SousSection>
            <VerdictRefus verdict={p.verdicts.groupe?.groupe ?? null} />
            <div>
              <Bouton variante="danger" title={t('parcours.groupe_retirer_aide')} onClick={() => ip.intention('retirerGroupe')}>
                {t('parcours.groupe_retirer')}
              </Bouton>
            </div>
          </>
        )}
      </SectionSaisie>
      <BibliothequeFacteurs
        ouverte={bibliotheque}
        fermer={() => definirBibliotheque(false)}
        source={g?.facteurEmissionSource ?? null}
        choisir={(f) => {
          definirBibliotheque(false);
          void ip.intention('choisirFacteurEmission', { id: f.id });
        }}
      />
    </div>
  );
}
