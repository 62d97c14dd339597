// Étape de la charge : postes de consommation et leur allure horaire,
// modulation saisonnière, horizon et croissance ; à droite, le bilan que le
// cœur en tire.
import { useRef, useState } from 'react';
import { CelluleNombre, ChampNombre, ChampSortie, GroupeCellules, SectionSaisie, VerdictRefus } from '../../etude/formulaire';
import { Badge } from '../../kit/Badge';
import { Bouton } from '../../kit/Bouton';
import { formaterNombre } from '../../texte/format';
import { useTraduction } from '../../texte/catalogue';
import { etudeDe, lettresMois, useCatalogueParcours, type IntentionsParcours, type Poste, type ProprietesEtape, refusTenu } from './commun';
import type { EcransMinireseau, ProjectionMinireseau } from '../../pont/projections';

const heures = Array.from({ length: 24 }, (_, h) => h);

/**
 * Identités des lignes, propres à la vue : un éditeur ouvert ou un champ à
 * demi tapé suit son poste quand un autre est ajouté ou retiré.
 */
function useIdentitesLignes(nombre: number) {
  const suivant = useRef(0);
  const [ids, definirIds] = useState<number[]>(() => Array.from({ length: nombre }, () => suivant.current++));
  // Un document remplacé (étude rouverte, nouvelle) : les lignes en trop ou
  // manquantes s'ajustent par la fin.
  if (ids.length !== nombre) {
    const ajustes = ids.slice(0, nombre);
    while (ajustes.length < nombre) ajustes.push(suivant.current++);
    definirIds(ajustes);
  }
  return {
    ids,
    ajouter: () => definirIds((l) => [...l, suivant.current++]),
    retirer: (i: number) => definirIds((l) => l.filter((_, j) => j !== i)),
  };
}

function EditeurProfil24({ poste, indice, p, ip }: { poste: Poste; indice: number; p: ProjectionMinireseau; ip: IntentionsParcours }) {
  const t = useTraduction('etudes');
  const plusGrand = Math.max(1, ...poste.profil24);
  return (
    <div className="flex flex-col gap-[0.5rem] rounded-md border border-filet bg-card p-[0.625rem]" data-editeur-profil={indice}>
      <p className="m-0 text-note text-muted-foreground">{t('parcours.charge_profil_aide')}</p>
      <GroupeCellules>
        <div className="grid grid-cols-[repeat(24,minmax(0,1fr))] gap-[2px]">
          {heures.map((h) => (
            <div key={h} className="flex h-[48px] items-end">
              <div className="w-full rounded-t-[2px] bg-primary/70" style={{ height: `${Math.round((poste.profil24[h] / plusGrand) * 100)}%` }} />
            </div>
          ))}
          {heures.map((h) => (
            <CelluleNombre requise
              key={h}
              valeur={poste.profil24[h]}
              libelle={t('parcours.charge_profil_heure', { heure: h })}
              decimales={0}
              refus={refusTenu(p, `charge.postes[${indice}].profil24[${h}]`)} onCommit={(v) => ip.modifier(`charge.postes[${indice}].profil24[${h}]`, v)}
              className="w-full px-[2px] text-center"
            />
          ))}
          {heures.map((h) => (
            <span key={h} className="text-center text-legende text-muted-foreground">
              {h}
            </span>
          ))}
        </div>
      </GroupeCellules>
    </div>
  );
}

function BilanCharge({ ecran }: { ecran: EcransMinireseau['charge'] }) {
  const t = useTraduction('etudes');
  const b = ecran.bilan;
  return (
    <SectionSaisie titre={t('parcours.bilan_charge_titre')} largeur="normale">
      {!b ? (
        <p className="m-0 text-note text-muted-foreground">{t('parcours.bilan_charge_vide')}</p>
      ) : (
        <>
          <table className="w-full border-collapse text-note" data-bilan-charge="">
            <tbody>
              {[
                [t('parcours.bilan_charge_jour'), `${formaterNombre(b.energieJourKwh, 1)} kWh/j`],
                [t('parcours.bilan_charge_pointe'), `${formaterNombre(b.pointeKw, 1)} kW`],
                [t('parcours.bilan_charge_annee1'), `${formaterNombre(b.anneeUnMwh, 1)} MWh`],
                ...(b.derniere
                  ? [[t('parcours.bilan_charge_derniere', { annee: b.derniere.annee }), `${formaterNombre(b.derniere.mwh, 1)} MWh`]]
                  : []),
              ].map(([l, v]) => (
                <tr key={l} className="border-b border-filet last:border-b-0">
                  <td className="py-[0.25rem] pr-[0.75rem] text-muted-foreground">{l}</td>
                  <td className="py-[0.25rem] text-right font-medium whitespace-nowrap tabular-nums">{v}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="grid h-[72px] grid-cols-[repeat(24,minmax(0,1fr))] items-end gap-[2px]">
            {b.profilKw.map((v, h) => (
              <div
                key={h}
                title={`${h} h : ${formaterNombre(v, 1)} kW`}
                className="rounded-t-[2px] bg-primary"
                style={{ height: `${Math.max(2, (v / Math.max(b.pointeKw, 1e-9)) * 100)}%` }}
              />
            ))}
          </div>
          <div className="flex justify-between text-legende text-muted-foreground">
            <span>0 h</span>
            <span>12 h</span>
            <span>23 h</span>
          </div>
          <p className="m-0 text-legende text-muted-foreground">{t('parcours.bilan_charge_note')}</p>
        </>
      )}
    </SectionSaisie>
  );
}

export function EtapeCharge({ p, ip }: ProprietesEtape) {
  const t = useTraduction('etudes');
  const e = etudeDe(p);
  const catalogue = useCatalogueParcours();
  const postes = e.charge.postes;
  const lignes = useIdentitesLignes(postes.length);
  const [ouvert, definirOuvert] = useState<number | null>(null);
  const [reconstruction, reconstruire] = useState(0);
  const ecran = p.ecrans.charge;
  const verdicts = p.verdicts.charge ?? {};
  const facteurs = e.charge.croissance.facteurParAnnee;
  return (
    <div className="grid items-start gap-[1rem] min-[1100px]:grid-cols-[minmax(0,1fr)_20rem]" data-etape="charge">
      <div className="min-w-0">
        <SectionSaisie titre={t('parcours.charge_postes_titre')}>
          {postes.length === 0 && <p className="m-0 text-note text-muted-foreground">{t('parcours.charge_postes_vide')}</p>}
          {postes.map((poste, i) => {
            const id = lignes.ids[i];
            const declare = ecran.postes[i]?.origine === 'declare';
            return (
              <div key={id} className="flex flex-col gap-[0.5rem] border-b border-filet pb-[0.5rem]" data-poste={i}>
                <GroupeCellules>
                  <div className="flex flex-wrap items-center gap-[0.625rem]">
                    <span className="min-w-[10rem] text-corps font-medium">{poste.nom}</span>
                    <span className="text-note text-muted-foreground">{t('parcours.charge_energie')}</span>
                    <CelluleNombre requise
                      valeur={poste.energieJourKwh}
                      libelle={`${t('parcours.charge_energie')} ${poste.nom}`}
                      decimales={1}
                      large
                      refus={refusTenu(p, `charge.postes[${i}].energieJourKwh`)} onCommit={(v) => ip.modifier(`charge.postes[${i}].energieJourKwh`, v)}
                    />
                    <span className="text-note text-muted-foreground">kWh/j</span>
                    <Bouton taille="compacte" aria-expanded={ouvert === id} onClick={() => definirOuvert(ouvert === id ? null : id)}>
                      {ouvert === id ? t('parcours.charge_profil_fermer') : t('parcours.charge_profil_ouvrir')}
                    </Bouton>
                    <Badge ton={declare ? 'gris' : 'contour'}>
                      {declare ? t('parcours.charge_forme_declaree') : t('parcours.charge_forme_saisie')}
                    </Badge>
                    <Bouton
                      taille="compacte"
                      title={t('parcours.charge_retirer_aide', { nom: poste.nom })}
                      aria-label={t('parcours.charge_retirer_aide', { nom: poste.nom })}
                      onClick={() => {
                        lignes.retirer(i);
                        ip.intention('retirerPoste', { indice: i });
                      }}
                    >
                      {t('parcours.charge_retirer')}
                    </Bouton>
                  </div>
                </GroupeCellules>
                {ouvert === id && <EditeurProfil24 poste={poste} indice={i} p={p} ip={ip} />}
              </div>
            );
          })}
          <div className="flex flex-wrap items-center gap-[0.5rem]">
            <span className="text-note text-muted-foreground">{t('parcours.charge_ajouter_titre')}</span>
            {catalogue.data?.typesPostes.map((tp) => (
              <Bouton
                key={tp.type}
                taille="compacte"
                title={t('parcours.charge_ajouter', { forme: t(tp.cleLibelle) })}
                onClick={() => {
                  lignes.ajouter();
                  ip.intention('ajouterPoste', { type: tp.type });
                }}
                data-ajouter-poste={tp.type}
              >
                {t(tp.cleLibelle)}
              </Bouton>
            ))}
          </div>
          {postes.length > 0 && (
            <ChampSortie
              libelle={t('parcours.charge_total_libelle')}
              detail={t('parcours.charge_total_detail')}
              texte={formaterNombre(ecran.totalKwhJour, 1)}
              unite="kWh/j"
            />
          )}
          <VerdictRefus verdict={verdicts.charge ?? null} />
        </SectionSaisie>
        <SectionSaisie titre={t('parcours.charge_saison_titre')} aide={t('parcours.charge_saison_aide')}>
          <GroupeCellules>
            <div className="grid grid-cols-[repeat(12,minmax(0,4.5rem))] gap-[0.375rem]">
              {e.charge.facteurParMois.map((f, m) => (
                <label key={m} className="flex flex-col items-center gap-[0.25rem] text-legende text-muted-foreground">
                  {lettresMois[m]}
                  <CelluleNombre requise
                    valeur={f}
                    libelle={`${t('parcours.charge_saison_titre')} ${m + 1}`}
                    decimales={2}
                    refus={refusTenu(p, `charge.facteurParMois[${m}]`)} onCommit={(v) => ip.modifier(`charge.facteurParMois[${m}]`, v)}
                    className="w-full"
                  />
                </label>
              ))}
            </div>
          </GroupeCellules>
        </SectionSaisie>
        <SectionSaisie titre={t('parcours.charge_horizon_titre')} aide={t('parcours.charge_horizon_aide')}>
          <ChampNombre
            key={reconstruction}
            libelle={t('parcours.charge_annees')}
            unite={t(e.horizon.annees > 1 ? 'parcours.charge_unite_annees_other' : 'parcours.charge_unite_annees_one')}
            decimales={0}
            valeur={e.horizon.annees}
            // La durée tapée est arrondie par le cœur (2,6 donne 3, 0 donne 1) : la
            // ligne se reconstruit sur sa réponse, même quand la valeur ne change pas.
            // Un refus garde la ligne telle quelle : elle dit pourquoi sous le champ.
            refus={refusTenu(p, 'horizon.annees')}
            onCommit={(v) =>
              ip.intention('changerDuree', { annees: v }).then((r) => {
                if (!r) reconstruire((n) => n + 1);
                return r;
              })
            }
          />
          <p className="m-0 text-note text-muted-foreground">{t('parcours.charge_croissance_intitule')}</p>
          <GroupeCellules>
            <div className="flex flex-wrap gap-[0.5rem]">
              {facteurs.map((f, i) => (
                <label key={i} className="flex flex-col items-center gap-[0.25rem] text-legende text-muted-foreground">
                  {t('parcours.charge_annee_rang', { rang: i + 1 })}
                  {i === 0 ? (
                    <output className="flex h-[28px] w-[72px] items-center justify-end rounded-[5px] bg-secondary px-[6px] text-[13px] text-foreground tabular-nums">
                      {formaterNombre(f, 2)}
                    </output>
                  ) : (
                    <CelluleNombre requise
                        valeur={f}
                      libelle={t('parcours.charge_annee_rang', { rang: i + 1 })}
                      decimales={2}
                      refus={refusTenu(p, `charge.croissance.facteurParAnnee[${i}]`)} onCommit={(v) => ip.modifier(`charge.croissance.facteurParAnnee[${i}]`, v)}
                    />
                  )}
                </label>
              ))}
            </div>
          </GroupeCellules>
          <VerdictRefus verdict={verdicts.croissance ?? null} />
        </SectionSaisie>
      </div>
      <div className="min-[1100px]:sticky min-[1100px]:top-[1rem]">
        <BilanCharge ecran={ecran} />
      </div>
    </div>
  );
}
