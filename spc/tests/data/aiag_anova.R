# Two-way crossed gauge study of aiag_msa4_grr.csv (10 parts x 3 operators x 3 trials).
# Run: Rscript aiag_anova.R > aiag_anova.txt
d <- read.csv("aiag_msa4_grr.csv")
d$part <- factor(d$part)
d$operator <- factor(d$operator)
options(digits = 15)
full <- summary(aov(value ~ part * operator, data = d))[[1]]
pooled <- summary(aov(value ~ part + operator, data = d))[[1]]
cat("# full: source df SS MS F p\n")
print(as.data.frame(full))
cat("# pooled: source df SS MS F p\n")
print(as.data.frame(pooled))
