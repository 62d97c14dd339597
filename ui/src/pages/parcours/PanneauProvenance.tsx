// Provenance de la ressource, onglet de l'inspecteur : d'où vient chaque
// pièce du fichier que lit le calcul, d'après la projection du cœur (ligne
// d'état, identifiants, contenu résumé, champs encore vides).
import type { ReactNode } from 'react';
import type { ProjectionMinireseau } from '../../etudes/etude';
import { formaterNombre } from '../../texte/format';
import { useBaseReference } from '../../reference/base';
import { useTraduction } from '../../texte/catalogue';
import { etudeDe, lettresMois } from './commun';

function Section({ titre, messages = [], children }: { titre: string; messages?: string[]; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-[0.375rem] border-t border-filet pt-[0.5rem]">
      <h3 className="m-0 text-note font-semibold">{titre}</h3>
      {children}
      {messages.map((m, i) => (
        <p key={i} className="m-0 text-legende text-muted-foreground">
          {m}
        </p>
      ))}
    </section>
  );
}

type Enregistrement = { periode: { debut: string; fin: string }; heures: number } | null;

export function PanneauProvenance({ p }: { p: ProjectionMinireseau }) {
  const t = useTraduction('etudes');
  // La climatologie d'une sous-préfecture se décrit par le texte de la base.
  const base = useBaseReference().data;
  const e = etudeDe(p);
  const r = p.ressource;
  if (!r.route) {
    return (
      <div className="flex flex-col gap-[0.25rem]">
        <p className="m-0 text-note font-medium">{t('parcours.ressource_sans_site_titre')}</p>
        <p className="m-0 text-note text-muted-foreground">{t('parcours.ressource_sans_site_detail')}</p>
      </div>
    );
  }
  const sp = r.route === 'sous-prefecture';
  const ligne = r.ligne
    ? t(r.ligne.cle, r.ligne.cause ? { cause: 'cle' in r.ligne.cause ? t(r.ligne.cause.cle) : r.ligne.cause.texte } : {})
    : null;
  const vides = (onglet: string) =>
    p.champsVides.filter((v) => v.etape === 'ressource' && v.onglet === onglet && v.message).map((v) => t(v.message!));
  const selection: [string, string | null, string][] = [
    ['parcours.part_editionId', e.ressource.editionId, sp ? 'sous_prefecture.source_edition' : 'parcours.source_edition'],
    ['parcours.part_serieClimatologie', e.ressource.serieClimatologie, sp ? 'sous_prefecture.source_climatologie' : 'parcours.source_resolution'],
    ['parcours.part_serieSol', e.ressource.serieSol, sp ? 'sous_prefecture.source_calage' : 'parcours.source_calage'],
  ];
  const climatologie = r.contenu.climatologie as (number | null)[] | null;
  const enregistrements: [string, Enregistrement][] = [
    ['parcours.enregistrement_type_intitule', r.contenu.enregistrementType as Enregistrement],
    ['parcours.enregistrement_contraignant_intitule', r.contenu.enregistrementContraignant as Enregistrement],
  ];
  return (
    <div className="flex flex-col gap-[0.75rem]" data-provenance="">
      <Section titre={t('parcours.fichier_titre')}>
        <p className="m-0 text-note">{ligne}</p>
      </Section>
      <Section titre={t('parcours.onglet_selection')} messages={vides('selection')}>
        <table className="w-full border-collapse text-note">
          <tbody>
            {selection.map(([cle, valeur, source]) => (
              <tr key={cle} className="border-b border-filet last:border-b-0">
                <td className="py-[0.25rem] pr-[0.75rem] text-muted-foreground">{t(cle)}</td>
                <td className="py-[0.25rem] pr-[0.75rem] break-all">{valeur ?? '-'}</td>
                <td className="py-[0.25rem] text-legende text-muted-foreground">
                  {cle === 'parcours.part_serieSol' && r.mode === 'brut'
                    ? t('parcours.serie_sol_sans_objet_brut')
                    : valeur
                      ? t(source, { source: base?.source ?? '' })
                      : ''}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </Section>
      <Section titre={t('parcours.onglet_climatologie-calage')} messages={vides('climatologie-calage')}>
        <p className="m-0 text-legende text-muted-foreground">
          {t('parcours.climatologie_intitule')}, {t('parcours.climatologie_unite')}
        </p>
        <div className="grid grid-cols-12 gap-[0.25rem] text-center text-legende">
          {lettresMois.map((m, i) => (
            <div key={i} className="flex flex-col">
              <span className="text-muted-foreground">{m}</span>
              <span className="tabular-nums">{climatologie?.[i] != null ? formaterNombre(climatologie[i]!, 2) : '-'}</span>
            </div>
          ))}
        </div>
      </Section>
      <Section titre={t('parcours.onglet_enregistrements')} messages={vides('enregistrements')}>
        {enregistrements.map(([cle, en]) => (
          <p key={cle} className="m-0 text-note">
            <span className="font-medium">{t(cle)}</span>{' '}
            {en
              ? `${t('parcours.enregistrement_periode_valeur', en.periode)}, ${t('parcours.enregistrement_heures', { heures: formaterNombre(en.heures, 0) })}`
              : '-'}
          </p>
        ))}
      </Section>
      <Section titre={t('parcours.onglet_corrections')}>
        <p className="m-0 text-note">
          {e.champ.conventionPr === 'tout_compris' ? t('parcours.corrections_sans_objet') : t('parcours.corrections_appliquees')}
        </p>
      </Section>
    </div>
  );
}
