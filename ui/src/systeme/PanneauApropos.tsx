// « À propos » : les versions en service, les principes de la méthode et les
// sources des données.
import { useQuery } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { useEdition, useSanteSocle, useUrlSocle } from '../connexion/requetes';
import { ListeDefinitions } from '../kit/Definitions';
import { Rubrique } from '../kit/Rubrique';
import { appeler } from '../pont/pont';
import { useTraduction } from '../texte/catalogue';

export const principesApropos = ['provenance', 'hypotheses', 'domaine'] as const;
export const sourcesApropos = ['nasa_power', 'sarah3', 'calculs'] as const;

export type LigneTexte = { cle: string; titre: ReactNode; texte: ReactNode };

export function ListeTextes({ lignes }: { lignes: LigneTexte[] }) {
  return (
    <div className="flex flex-col">
      {lignes.map((l) => (
        <div key={l.cle} className="border-b border-filet py-[0.625rem] first:pt-0 last:border-b-0 last:pb-0">
          <div className="text-[13px] font-medium">{l.titre}</div>
          <p className="m-0 max-w-[68ch] text-[12.5px] leading-[19px] text-muted-foreground">{l.texte}</p>
        </div>
      ))}
    </div>
  );
}

export function PanneauApropos() {
  const t = useTraduction('systeme');
  const { url } = useUrlSocle();
  const sante = useSanteSocle();
  const { data: edition } = useEdition();
  const { data: identite } = useQuery({
    queryKey: ['application', 'identite'],
    queryFn: () =>
      appeler('application.identite'),
    staleTime: Infinity,
  });
  const textes = (prefixe: string, cles: readonly string[]) =>
    cles.map((c) => ({ cle: c, titre: t(`${prefixe}.${c}.titre`), texte: t(`${prefixe}.${c}.texte`) }));
  return (
    <div className="flex max-w-[720px] flex-col gap-[1rem]">
      <Rubrique titre={t('apropos.versions')}>
        <ListeDefinitions
          lignes={[
            { cle: 'app', libelle: t('apropos.application'), valeur: identite?.version },
            { cle: 'moteur', libelle: t('apropos.moteur'), valeur: identite?.versionMoteur },
            { cle: 'methode', libelle: t('apropos.methode'), valeur: identite?.versionMethode },
            { cle: 'socle', libelle: t('apropos.socle'), valeur: url },
            { cle: 'edition', libelle: t('apropos.edition'), valeur: sante.health?.edition || t('apropos.aucune_edition') },
            { cle: 'revision', libelle: t('apropos.revision'), valeur: edition?.revision_source || t('apropos.aucune_edition') },
          ]}
        />
      </Rubrique>
      <Rubrique titre={t('apropos.principes_titre')}>
        <ListeTextes lignes={textes('apropos.principes', principesApropos)} />
      </Rubrique>
      <Rubrique titre={t('apropos.sources_titre')}>
        <ListeTextes lignes={textes('apropos.sources', sourcesApropos)} />
      </Rubrique>
    </div>
  );
}
