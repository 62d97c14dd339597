// Le lexique : les termes du logiciel, groupe par groupe.
import donneesLexique from '../../../texts/fr/lexique.json';
import { Rubrique } from '../kit/Rubrique';
import { useTraduction } from '../texte/catalogue';

// Les six groupes du lexique, dans leur ordre : une donnée du programme, lue
// telle quelle, hors du catalogue de traduction.
const groupesLexique = donneesLexique.groupes;

export function PanneauLexique() {
  const t = useTraduction('systeme');
  return (
    <div className="flex max-w-[760px] flex-col gap-[1rem]">
      <p className="m-0 text-muted-foreground">{t('lexique.intro')}</p>
      {groupesLexique.map((g) => (
        <Rubrique key={g.titre} titre={g.titre}>
          <dl className="m-0 flex flex-col gap-[0.625rem]">
            {g.entrees.map((e) => (
              <div key={e.terme}>
                <dt className="text-[12.5px] font-medium">{e.terme}</dt>
                <dd className="m-0 text-[12.5px] leading-[1.5] text-muted-foreground">{e.definition}</dd>
              </div>
            ))}
          </dl>
        </Rubrique>
      ))}
    </div>
  );
}
